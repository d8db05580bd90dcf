/*
 * Turns message content already held as a tree into typed values. Two templates do the work:
 * read_buffered_value reads a complete value, and read_variant_content_buffered reads the content
 * of one enum kind whose index the caller already knows. read_data_content_buffered builds on the
 * second for Data, taking the index from the type at compile time and unwrapping the result. The
 * named functions fix the type and, where needed, the integer descriptor or kind name. Each read
 * makes its own source over the tree, and a refusal comes back as the ReaderError in the Result.
 */
#pragma once

// The buffered readers: each rebuilds one type from a `BufferedContent` by the same engine
// routine and descriptor that read it from the text, through the tree source. So for every input
// both paths give the same value or both refuse. The tree belongs to the caller's arena.

#include "buffered_content.h"
#include "data.h"
#include "read_engine.h"
#include "reader_error.h"
#include "tree_source.h"

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace libtarnwick::ipc {

template <class T>
using BufferedRead = qel_common::Result<T, ReaderError>;

// A value of type T. `int_desc` names an integer target that shares its C++ type ("usize").
template <class T>
BufferedRead<T> read_buffered_value(const BufferedContent& tree, std::string_view int_desc = {},
                                    std::string_view kind_name = {})
{
    TreeSource s(tree, kind_name);
    T out{};
    // The engine reports only success or failure; the reason stays in the source, so it must be
    // fetched before s goes out of scope. A partly filled out is dropped here and never reaches
    // the caller.
    if (!engine::read_value(s, out, int_desc)) {
        return s.error();
    }
    return out;
}

// The value of kind `index` of the enum V, its content given by `tree` (a "c" held before its "t").
template <class V>
BufferedRead<V> read_variant_content_buffered(std::size_t index, const BufferedContent& tree)
{
    TreeSource s(tree);
    V out;
    // The range test comes first and short-circuits, so the engine never sees an index beyond the
    // last alternative. The index sequence gives it the alternatives as compile-time constants,
    // against which the run-time index can be matched.
    if (index >= std::variant_size_v<V> ||
        !engine::read_alternative(s, index, out, std::make_index_sequence<std::variant_size_v<V>>{})) {
        // An index out of range leaves the source untouched, with no error of its own to report.
        // For an enum of 5 kinds, index 5 stops at the range test and gets "no such kind" at
        // position 0, 0; a refusal recorded by the source is passed on as it is.
        return s.failed() ? s.error() : ReaderError{ReaderErrorKind::InvalidValue, "no such kind", 0, 0};
    }
    return out;
}

// Position of A among the alternatives of Data, found by counting up from I: if A is the third,
// the calls run with I = 0, 1, 2 and the answer is 2. A type that is not an alternative runs past
// the end and fails to compile.
template <class A, std::size_t I = 0>
constexpr std::size_t data_index()
{
    // This has to be if constexpr: a plain if would instantiate the next step even after a match,
    // and so run off the end of the variant for every A.
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Data>, A>) {
        return I;
    } else {
        return data_index<A, I + 1>();
    }
}

// The content of the Data kind A, as the decoder reads it once "t" named A.
template <class A>
BufferedRead<A> read_data_content_buffered(const BufferedContent& tree)
{
    // The read goes through a full Data, so the content is decoded as that alternative and not as
    // a bare A.
    auto data = read_variant_content_buffered<Data>(data_index<A>(), tree);
    if (!data) {
        return std::move(data).error();
    }
    // Relies on the engine having left the alternative at A's index in place; std::get throws if
    // another one is held. It also needs A to occur just once in Data, or it does not compile.
    return std::get<A>(std::move(*data));
}

// ---- the record kinds, the file results and the positional kinds of Data
inline auto read_login_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::Login>(t);
}
inline auto read_chat_message_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::ChatMessage>(t);
}
inline auto read_switch_permission_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::SwitchPermission>(t);
}
inline auto read_sync_config_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::SyncConfig>(t);
}
inline auto read_privacy_mode_state_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::PrivacyModeState>(t);
}
inline auto read_switch_sides_uuid_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::SwitchSidesUuid>(t);
}
inline auto read_whiteboard_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::Whiteboard>(t);
}
inline auto read_read_job_init_result_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::ReadJobInitResult>(t);
}
inline auto read_file_block_from_cm_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::FileBlockFromCM>(t);
}
inline auto read_file_read_done_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::FileReadDone>(t);
}
inline auto read_file_read_error_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::FileReadError>(t);
}
inline auto read_file_digest_from_cm_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::FileDigestFromCM>(t);
}
inline auto read_all_files_result_buffered(const BufferedContent& t)
{
    return read_data_content_buffered<kind::AllFilesResult>(t);
}

// ---- nested enums and their contents
inline auto read_fs_buffered(const BufferedContent& t)
{
    return read_buffered_value<FS>(t);
}
// Here kind is a run-time index in the declaration order of FS's alternatives, so reordering them
// changes what a given number selects. One out of range is refused, not undefined.
inline auto read_fs_variant_content(std::size_t kind, const BufferedContent& t)
{
    return read_variant_content_buffered<FS>(kind, t);
}
inline auto read_data_keyboard_buffered(const BufferedContent& t)
{
    return read_buffered_value<DataKeyboard>(t);
}
inline auto read_key_variant_content(std::size_t kind, const BufferedContent& t)
{
    return read_variant_content_buffered<DataKeyboard>(kind, t);
}
inline auto read_data_keyboard_response_buffered(const BufferedContent& t)
{
    return read_buffered_value<DataKeyboardResponse>(t);
}
inline auto read_data_mouse_buffered(const BufferedContent& t)
{
    return read_buffered_value<DataMouse>(t);
}
inline auto read_mouse_variant_content(std::size_t kind, const BufferedContent& t)
{
    return read_variant_content_buffered<DataMouse>(kind, t);
}
inline auto read_data_control_buffered(const BufferedContent& t)
{
    return read_buffered_value<DataControl>(t);
}
// Reads the bare record, without going through the DataControl enum as the function above does.
inline auto read_resolution_fields(const BufferedContent& t)
{
    return read_buffered_value<control::Resolution>(t);
}
inline auto read_data_portable_service_buffered(const BufferedContent& t)
{
    return read_buffered_value<DataPortableService>(t);
}
inline auto read_portable_service_variant_content(std::size_t kind, const BufferedContent& t)
{
    return read_variant_content_buffered<DataPortableService>(kind, t);
}
inline auto read_custom_event_variant_content(std::size_t kind, const BufferedContent& t)
{
    return read_variant_content_buffered<CustomEvent>(kind, t);
}

// ---- shared values
inline auto read_transfer_result_buffered(const BufferedContent& t)
{
    return read_buffered_value<TransferResult>(t);
}
inline auto read_byte_block_buffered(const BufferedContent& t)
{
    return read_buffered_value<ByteBlock>(t);
}
// Gives a plain vector, whose copies duplicate the bytes, where the ByteBlock reader gives a block
// whose copies share them.
inline auto read_byte_list_buffered(const BufferedContent& t)
{
    return read_buffered_value<Bytes>(t);
}
inline auto read_bool_buffered(const BufferedContent& t)
{
    return read_buffered_value<bool>(t);
}
// Two levels of absence: a refusal is an error in the Result, while an empty optional is a
// successful read.
inline auto read_optional_bool_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::optional<bool>>(t);
}
inline auto read_text_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::string>(t);
}
inline auto read_buffered_i32(const BufferedContent& t)
{
    return read_buffered_value<std::int32_t>(t);
}
inline auto read_buffered_u32(const BufferedContent& t)
{
    return read_buffered_value<std::uint32_t>(t);
}
inline auto read_buffered_i64(const BufferedContent& t)
{
    return read_buffered_value<std::int64_t>(t);
}
inline auto read_buffered_u64(const BufferedContent& t)
{
    return read_buffered_value<std::uint64_t>(t);
}
inline auto read_buffered_usize(const BufferedContent& t)
{
    // The C++ type is the same as for u64, so the descriptor is all that tells the two reads
    // apart.
    return read_buffered_value<std::uint64_t>(t, "usize");
}
inline auto read_text_list_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::vector<std::string>>(t);
}
inline auto read_text_pair_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::pair<std::string, std::string>>(t);
}
inline auto read_byte_block_list_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::vector<ByteBlock>>(t);
}
inline auto read_text_map_buffered(const BufferedContent& t)
{
    return read_buffered_value<StringMap>(t);
}
inline auto read_text_bool_map_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::map<std::string, bool>>(t);
}
inline auto read_key_pair_buffered(const BufferedContent& t)
{
    return read_buffered_value<KeyPair>(t);
}
// The settings records are strict by type; `kind_name` is the message kind their refusal names.
inline auto read_socks5_server_buffered(const BufferedContent& t, std::string_view kind_name)
{
    // The empty descriptor is only there to reach the third parameter; it equals the default.
    return read_buffered_value<Socks5Server>(t, {}, kind_name);
}
inline auto read_socks_ws_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::pair<std::optional<Socks5Server>, std::string>>(t, {}, "SocksWs");
}
inline auto read_config_pair_buffered(const BufferedContent& t)
{
    return read_buffered_value<std::pair<Config, Config2>>(t, {}, "SyncConfig");
}

} // namespace libtarnwick::ipc
