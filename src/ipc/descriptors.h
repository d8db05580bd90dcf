/*
 * Gives compile-time tables that let one generic routine serve many message types. A
 * specialisation of `Record`, `Tuple`, `Newtype` or `Enum` states the shape of a type, and the
 * concepts ask whether such a specialisation exists. Records and tuples list `Field` values, whose
 * member pointers let generic code read or fill a struct. A record's name table is built from
 * those same fields, so a position found in one is valid in the other. Names of an enum stand in
 * the order of its variant's alternatives, so one index selects both name and type.
 */
#pragma once

// Type descriptors shared by the writer and the reading engine: for each record its fields in
// declaration order with their names and descriptions, for each tuple its members, for each
// nested enum its variant names. Shape routines are written once over these.

#include "data.h"
#include "name_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace libtarnwick::ipc {

// A member of a record or tuple. `int_desc` overrides the description of an integer member
// ("usize" for counts, which share their C++ type with the "u64" sizes).
template <class T, class M>
struct Field
{
    using Owner = T;
    using Member = M;
    // Empty for members of a tuple, which are known by position only. The view refers to a
    // literal, so it may live in a constant.
    std::string_view name;
    // A pointer to member, not to an object: `object.*member` reaches the value in whatever
    // instance is being read or written.
    M T::*member;
    std::string_view int_desc{};
};

// Deduces both types from the pointer, so `field("id", &kind::Login::id)` becomes
// `Field<kind::Login, std::int32_t>` and the member type never has to be repeated by hand.
template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member, std::string_view int_desc = {})
{
    return Field<T, M>{name, member, int_desc};
}

// As `field`, but for tuples. Such fields must not go through `field_names`, which would build a
// table of empty names.
template <class T, class M>
constexpr Field<T, M> element(M T::*member, std::string_view int_desc = {})
{
    return Field<T, M>{{}, member, int_desc};
}

// Unpacks the tuple into a pack and takes one name from each field, so the table's size and order
// follow from the fields. For `Socks5Server` it gives a `NameTable<3>` with "proxy", "username",
// "password", where index 1 is also field 1.
template <class Fields>
constexpr auto field_names(const Fields& fields)
{
    return std::apply(
        [](const auto&... f) { return NameTable<sizeof...(f)>{std::array<std::string_view, sizeof...(f)>{f.name...}}; },
        fields);
}

// How a record may also come as an array: never (record variants), exactly all fields (the
// cursor), or any prefix of its fields with defaults for the rest (the settings records).
enum class ArrayForm
{
    // Also what `record_array_form` answers for a record that says nothing about arrays.
    None,
    Exact,
    // Positions carry meaning in this form. A new field belongs at the end of the record, because
    // one put in the middle would shift the elements of every array written before.
    Prefix,
};

// The four templates are declared but not defined, so a type without a specialisation is
// incomplete and the concepts below come out false for it. A `Record` is not compared with its
// struct: a member that is left out here is silently not described, as with `data` of
// FileBlockFromCM.
template <class T>
struct Record;
// For structs whose members are matched by position. The element count inside the descriptions is
// typed by hand and has to change together with `members`.
template <class T>
struct Tuple;
// For a struct that stands for its single member. `member` hides what that member is called, so
// generic code handles `key`, `button` or `amount` alike.
template <class T>
struct Newtype;
// `V` is a `std::variant`, and entry i of `names` belongs to alternative i. Exchanging two names
// compiles but gives each alternative the other's tag.
template <class V>
struct Enum;

// The specialisation has to be visible before this is asked for a type, since the answer for one
// type must be the same everywhere in the program. Keep new specialisations in this header, ahead
// of any use.
template <class T>
concept RecordType = requires { Record<T>::fields; };
template <class T>
concept TupleType = requires { Tuple<T>::members; };
template <class T>
concept NewtypeType = requires { Newtype<T>::member; };
// Catches the plain kinds that need no descriptor, such as `kind::Theme`. A type can satisfy this
// and `NewtypeType` together: `kind::VideoConnCount` has `value` and a `Newtype`. Code that
// chooses by shape has to ask for the `Newtype` first, or the "usize" mark is lost.
template <class T>
concept ValuePayload = requires { &T::value; } && !RecordType<T> && !TupleType<T>;
template <class V>
concept EnumType = requires { Enum<V>::names; };

// A record's defaults for settings records: every member may be missing and then keeps the value
// the struct was built with.
template <class T>
constexpr bool record_members_optional()
{
    // The `requires` makes the constant optional: `Login` does not declare it and gets false,
    // `Config2` declares it and gets its own value. Without the test, naming an undeclared member
    // would be a compile error.
    if constexpr (requires { Record<T>::members_optional; }) {
        return Record<T>::members_optional;
    } else {
        return false;
    }
}

// The same lookup for the array form: `Cursor` gives `Exact`, `Socks5Server` gives `Prefix`, and
// `Login`, which declares nothing, gives `None`.
template <class T>
constexpr ArrayForm record_array_form()
{
    if constexpr (requires { Record<T>::array_form; }) {
        return Record<T>::array_form;
    } else {
        return ArrayForm::None;
    }
}

// ---------------------------------------------------------------- records of Data kinds
template <>
struct Record<kind::Login>
{
    using T = kind::Login;
    // Plain text with no link to the type's name, so renaming a kind means changing this literal
    // too.
    static constexpr std::string_view description = "struct variant Data::Login";
    // Each entry has its own type, because the members differ in type; hence a `std::tuple` and
    // not an array. Loops over it have to be expanded at compile time.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("is_file_transfer", &T::is_file_transfer),
        field("is_view_camera", &T::is_view_camera),
        field("is_terminal", &T::is_terminal),
        field("peer_id", &T::peer_id),
        field("name", &T::name),
        field("avatar", &T::avatar),
        field("authorized", &T::authorized),
        field("port_forward", &T::port_forward),
        field("keyboard", &T::keyboard),
        field("clipboard", &T::clipboard),
        field("audio", &T::audio),
        field("file", &T::file),
        field("file_transfer_enabled", &T::file_transfer_enabled),
        field("restart", &T::restart),
        field("recording", &T::recording),
        field("block_input", &T::block_input),
        field("privacy_mode", &T::privacy_mode),
        field("from_switch", &T::from_switch),
    };
    // Has to come after `fields`: the initialiser of a static member sees only members declared
    // before it. Deriving the table rather than typing it keeps the names from drifting away from
    // the fields.
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::ChatMessage>
{
    using T = kind::ChatMessage;
    static constexpr std::string_view description = "struct variant Data::ChatMessage";
    // With one argument this is still a tuple of one element, since a `Field` is not a tuple
    // itself, and the table becomes a `NameTable<1>`.
    static constexpr auto fields = std::tuple{field("text", &T::text)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::SwitchPermission>
{
    using T = kind::SwitchPermission;
    static constexpr std::string_view description = "struct variant Data::SwitchPermission";
    static constexpr auto fields = std::tuple{field("name", &T::name), field("enabled", &T::enabled)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::ReadJobInitResult>
{
    using T = kind::ReadJobInitResult;
    static constexpr std::string_view description = "struct variant Data::ReadJobInitResult";
    static constexpr auto fields =
        std::tuple{field("id", &T::id), field("file_num", &T::file_num), field("include_hidden", &T::include_hidden),
                   field("conn_id", &T::conn_id), field("result", &T::result)};
    static constexpr auto table = field_names(fields);
};

// The block never travels: no member for it, and a received "data" is an unknown member.
template <>
struct Record<kind::FileBlockFromCM>
{
    using T = kind::FileBlockFromCM;
    static constexpr std::string_view description = "struct variant Data::FileBlockFromCM";
    static constexpr auto fields = std::tuple{field("id", &T::id), field("file_num", &T::file_num),
                                              field("compressed", &T::compressed), field("conn_id", &T::conn_id)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::FileReadDone>
{
    using T = kind::FileReadDone;
    static constexpr std::string_view description = "struct variant Data::FileReadDone";
    static constexpr auto fields =
        std::tuple{field("id", &T::id), field("file_num", &T::file_num), field("conn_id", &T::conn_id)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::FileReadError>
{
    using T = kind::FileReadError;
    static constexpr std::string_view description = "struct variant Data::FileReadError";
    // `err` stands before `conn_id`, as in the struct. With no `array_form` the record comes as an
    // object, so its members are found by name.
    static constexpr auto fields = std::tuple{field("id", &T::id), field("file_num", &T::file_num),
                                              field("err", &T::err), field("conn_id", &T::conn_id)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::FileDigestFromCM>
{
    using T = kind::FileDigestFromCM;
    static constexpr std::string_view description = "struct variant Data::FileDigestFromCM";
    // `last_modified` and `file_size` have the same C++ type as the counts but no `int_desc`, so
    // they keep the ordinary description of a 64-bit number.
    static constexpr auto fields = std::tuple{field("id", &T::id),
                                              field("file_num", &T::file_num),
                                              field("last_modified", &T::last_modified),
                                              field("file_size", &T::file_size),
                                              field("is_resume", &T::is_resume),
                                              field("conn_id", &T::conn_id)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<kind::AllFilesResult>
{
    using T = kind::AllFilesResult;
    static constexpr std::string_view description = "struct variant Data::AllFilesResult";
    static constexpr auto fields = std::tuple{field("id", &T::id), field("conn_id", &T::conn_id),
                                              field("path", &T::path), field("result", &T::result)};
    static constexpr auto table = field_names(fields);
};

// ---------------------------------------------------------------- tuples of Data kinds
template <>
struct Tuple<kind::SwitchSidesUuid>
{
    using T = kind::SwitchSidesUuid;
    static constexpr std::string_view description = "tuple variant Data::SwitchSidesUuid";
    // Repeats `description` and adds the number of elements, so the two texts have to be changed
    // together.
    static constexpr std::string_view length_description = "tuple variant Data::SwitchSidesUuid with 4 elements";
    // Positions 0 to 3. The optional `flag` keeps its place even when it is empty, so the count is
    // four in either case.
    static constexpr auto members = std::tuple{element(&T::a), element(&T::b), element(&T::action), element(&T::flag)};
};

template <>
struct Tuple<kind::PrivacyModeState>
{
    using T = kind::PrivacyModeState;
    // Worded as a bare tuple, unlike SwitchSidesUuid, which is named as a variant of `Data`. The
    // difference is in these texts only: both kinds are flattened into structs and use the same
    // descriptor.
    static constexpr std::string_view description = "a tuple of size 3";
    static constexpr std::string_view length_description = "a tuple of size 3";
    static constexpr auto members = std::tuple{element(&T::code), element(&T::state), element(&T::text)};
};

// ---------------------------------------------------------------- counts among the plain kinds
template <>
struct Newtype<kind::VideoConnCount>
{
    // The member is an optional number, so `int_desc` speaks of the integer inside it. This
    // specialisation exists only to attach that mark; as a plain kind with `value` the type would
    // be handled without it.
    static constexpr auto member = &kind::VideoConnCount::value;
    static constexpr std::string_view int_desc = "usize";
};
template <>
struct Newtype<kind::ControllingSessionCount>
{
    static constexpr auto member = &kind::ControllingSessionCount::value;
    // Only the descriptors of counts declare this constant, so generic code has to test for it
    // before using it.
    static constexpr std::string_view int_desc = "usize";
};

// ---------------------------------------------------------------- keyboard
template <>
struct Enum<DataKeyboard>
{
    static constexpr std::string_view name = "DataKeyboard";
    static constexpr std::string_view description = "adjacently tagged enum DataKeyboard";
    // The outer braces are for the table, the inner ones for its array. The size is stated, not
    // deduced, and is compared with the size of the variant at the end of the header.
    static constexpr NameTable<5> names{{"Sequence", "KeyDown", "KeyUp", "KeyClick", "GetKeyState"}};
};
template <>
struct Newtype<keyboard::Sequence>
{
    // The one alternative of this enum whose member is `text`; the other four use `key`. The
    // descriptor evens out that difference.
    static constexpr auto member = &keyboard::Sequence::text;
};
template <>
struct Newtype<keyboard::KeyDown>
{
    static constexpr auto member = &keyboard::KeyDown::key;
};
template <>
struct Newtype<keyboard::KeyUp>
{
    static constexpr auto member = &keyboard::KeyUp::key;
};
template <>
struct Newtype<keyboard::KeyClick>
{
    static constexpr auto member = &keyboard::KeyClick::key;
};
template <>
struct Newtype<keyboard::GetKeyState>
{
    static constexpr auto member = &keyboard::GetKeyState::key;
};

template <>
struct Enum<DataKeyboardResponse>
{
    static constexpr std::string_view name = "DataKeyboardResponse";
    static constexpr std::string_view description = "adjacently tagged enum DataKeyboardResponse";
    // The same tag as in `DataKeyboard`, but for another type: the request holds a `key`, the
    // response a `state`. The tag is unique only within its enum, so it must be looked up in the
    // table of the enum being read.
    static constexpr NameTable<1> names{{"GetKeyState"}};
};
template <>
struct Newtype<keyboard_response::GetKeyState>
{
    static constexpr auto member = &keyboard_response::GetKeyState::state;
};

// ---------------------------------------------------------------- mouse, control, privacy
template <>
struct Enum<DataMouse>
{
    static constexpr std::string_view name = "DataMouse";
    static constexpr std::string_view description = "adjacently tagged enum DataMouse";
    // Seven of these names have a payload descriptor below; "Refresh" has none. It still takes
    // index 7, because names are counted per alternative and not per payload.
    static constexpr NameTable<8> names{
        {"MoveTo", "MoveRelative", "Down", "Up", "Click", "ScrollX", "ScrollY", "Refresh"}};
};
template <>
struct Tuple<mouse::MoveTo>
{
    static constexpr std::string_view description = "tuple variant DataMouse::MoveTo";
    static constexpr std::string_view length_description = "tuple variant DataMouse::MoveTo with 2 elements";
    // Two positions, x then y, so the coordinates carry no names in the text and their order alone
    // tells them apart.
    static constexpr auto members = std::tuple{element(&mouse::MoveTo::x), element(&mouse::MoveTo::y)};
};
template <>
struct Tuple<mouse::MoveRelative>
{
    static constexpr std::string_view description = "tuple variant DataMouse::MoveRelative";
    static constexpr std::string_view length_description = "tuple variant DataMouse::MoveRelative with 2 elements";
    static constexpr auto members = std::tuple{element(&mouse::MoveRelative::x), element(&mouse::MoveRelative::y)};
};
template <>
struct Newtype<mouse::Down>
{
    static constexpr auto member = &mouse::Down::button;
};
template <>
struct Newtype<mouse::Up>
{
    static constexpr auto member = &mouse::Up::button;
};
template <>
struct Newtype<mouse::Click>
{
    static constexpr auto member = &mouse::Click::button;
};
template <>
struct Newtype<mouse::ScrollX>
{
    static constexpr auto member = &mouse::ScrollX::amount;
};
template <>
struct Newtype<mouse::ScrollY>
{
    static constexpr auto member = &mouse::ScrollY::amount;
};

template <>
struct Enum<DataControl>
{
    static constexpr std::string_view name = "DataControl";
    static constexpr std::string_view description = "adjacently tagged enum DataControl";
    static constexpr NameTable<1> names{{"Resolution"}};
};
template <>
struct Record<control::Resolution>
{
    using T = control::Resolution;
    static constexpr std::string_view description = "struct variant DataControl::Resolution";
    // Ordered by axis: both limits of x, then both of y. It is not a lower corner followed by an
    // upper one, which matters when the struct is filled by position.
    static constexpr auto fields =
        std::tuple{field("minx", &T::minx), field("maxx", &T::maxx), field("miny", &T::miny), field("maxy", &T::maxy)};
    static constexpr auto table = field_names(fields);
};

// `PrivacyModeState` at this scope is the nested variant. The kind that wraps it,
// `kind::PrivacyModeState`, is described above as a tuple with this variant at position 1.
template <>
struct Enum<PrivacyModeState>
{
    static constexpr std::string_view name = "PrivacyModeState";
    static constexpr std::string_view description = "adjacently tagged enum PrivacyModeState";
    static constexpr NameTable<3> names{{"OffSucceeded", "OffByPeer", "OffUnknown"}};
};

// ---------------------------------------------------------------- portable service
template <>
struct Enum<DataPortableService>
{
    static constexpr std::string_view name = "DataPortableService";
    static constexpr std::string_view description = "adjacently tagged enum DataPortableService";
    // Indices 0 to 10. "Ping", "Pong", "RequestStart" and "WillClose" have no payload descriptor
    // below. "Mouse" here is `portable::Mouse` and has nothing to do with the kind of that name.
    static constexpr NameTable<11> names{{"Ping", "Pong", "AuthToken", "AuthResult", "ConnCount", "Mouse", "Pointer",
                                          "Key", "RequestStart", "WillClose", "CmShowElevation"}};
};
template <>
struct Newtype<portable::AuthToken>
{
    static constexpr auto member = &portable::AuthToken::token;
};
template <>
struct Newtype<portable::AuthResult>
{
    static constexpr auto member = &portable::AuthResult::ok;
};
template <>
struct Newtype<portable::ConnCount>
{
    static constexpr auto member = &portable::ConnCount::count;
    // The third count marked this way, and the only one inside a nested enum.
    static constexpr std::string_view int_desc = "usize";
};
template <>
struct Tuple<portable::Mouse>
{
    using T = portable::Mouse;
    static constexpr std::string_view description = "a tuple of size 6";
    static constexpr std::string_view length_description = "a tuple of size 6";
    // The order is fixed by position and is easy to misread: bytes 0, `a` 1, text 2, `b` 3, `c` 4,
    // `d` 5. The text sits between the first two of the lettered members.
    static constexpr auto members = std::tuple{element(&T::bytes), element(&T::a), element(&T::text),
                                               element(&T::b),     element(&T::c), element(&T::d)};
};
template <>
struct Tuple<portable::Pointer>
{
    using T = portable::Pointer;
    static constexpr std::string_view description = "a tuple of size 2";
    static constexpr std::string_view length_description = "a tuple of size 2";
    static constexpr auto members = std::tuple{element(&T::bytes), element(&T::a)};
};
template <>
struct Newtype<portable::Key>
{
    static constexpr auto member = &portable::Key::bytes;
};
template <>
struct Newtype<portable::CmShowElevation>
{
    static constexpr auto member = &portable::CmShowElevation::show;
};

// ---------------------------------------------------------------- whiteboard
template <>
struct Enum<CustomEvent>
{
    static constexpr std::string_view name = "CustomEvent";
    static constexpr std::string_view description = "adjacently tagged enum CustomEvent";
    // "Cursor" has a `Record` below, while "Clear" and "Exit" have no payload descriptor.
    static constexpr NameTable<3> names{{"Cursor", "Clear", "Exit"}};
};
// Written with a leading "t":"Cursor" member, which readers skip like any unknown member.
template <>
struct Record<Cursor>
{
    static constexpr std::string_view description = "struct Cursor";
    // Present because this record may come as an array of exactly five elements. The settings
    // records have no such text, since they also accept fewer elements.
    static constexpr std::string_view length_description = "struct Cursor with 5 elements";
    // Kept apart from `fields` on purpose: as a field it would get into the name table and raise
    // the element count of the array form from 5 to 6.
    static constexpr std::string_view leading_tag = "Cursor";
    static constexpr ArrayForm array_form = ArrayForm::Exact;
    static constexpr auto fields =
        std::tuple{field("x", &Cursor::x), field("y", &Cursor::y), field("argb", &Cursor::argb),
                   field("btns", &Cursor::btns), field("text", &Cursor::text)};
    static constexpr auto table = field_names(fields);
};

// ---------------------------------------------------------------- file system
template <>
struct Enum<FS>
{
    static constexpr std::string_view name = "FS";
    static constexpr std::string_view description = "adjacently tagged enum FS";
    // All 18 alternatives have a payload descriptor: 17 records made by the macro below, and
    // "SendConfirm", which is a `Newtype`.
    static constexpr NameTable<18> names{{"ReadEmptyDirs", "ReadDir", "RemoveDir", "RemoveFile", "CreateDir",
                                          "NewWrite", "CancelWrite", "WriteBlock", "WriteDone", "WriteError",
                                          "WriteOffset", "CheckDigest", "SendConfirm", "Rename", "ReadFile",
                                          "CancelRead", "SendConfirmForRead", "ReadAllFiles"}};
};

// The fields are passed as `&T::...` because the arguments are expanded inside the struct body,
// after `T` has been declared there. Commas within `field(...)` are shielded by their parentheses;
// those between fields are put back by `__VA_ARGS__`. `#Variant` turns the name into text and
// joins it to the literal before it, giving "struct variant FS::ReadDir". The closing semicolon is
// left to the place of use.
#define IPC_FS_RECORD(Variant, ...)                                                                                    \
    template <>                                                                                                        \
    struct Record<fs::Variant>                                                                                         \
    {                                                                                                                  \
        using T = fs::Variant;                                                                                         \
        static constexpr std::string_view description = "struct variant FS::" #Variant;                                \
        static constexpr auto fields = std::tuple{__VA_ARGS__};                                                        \
        static constexpr auto table = field_names(fields);                                                             \
    }

IPC_FS_RECORD(ReadEmptyDirs, field("dir", &T::dir), field("include_hidden", &T::include_hidden));
IPC_FS_RECORD(ReadDir, field("dir", &T::dir), field("include_hidden", &T::include_hidden));
IPC_FS_RECORD(RemoveDir, field("path", &T::path), field("id", &T::id), field("recursive", &T::recursive));
IPC_FS_RECORD(RemoveFile, field("path", &T::path), field("id", &T::id), field("file_num", &T::file_num));
IPC_FS_RECORD(CreateDir, field("path", &T::path), field("id", &T::id));
// The longest of the file system records. `conn_id` comes last here, while `SendConfirm`,
// `CheckDigest` and the write steps have no field for it.
IPC_FS_RECORD(NewWrite, field("path", &T::path), field("id", &T::id), field("file_num", &T::file_num),
              field("files", &T::files), field("overwrite_detection", &T::overwrite_detection),
              field("total_size", &T::total_size), field("conn_id", &T::conn_id));
IPC_FS_RECORD(CancelWrite, field("id", &T::id));
// Here `data` is a field, so the bytes travel in the message, in contrast to FileBlockFromCM,
// where they are left out.
IPC_FS_RECORD(WriteBlock, field("id", &T::id), field("file_num", &T::file_num), field("data", &T::data),
              field("compressed", &T::compressed));
IPC_FS_RECORD(WriteDone, field("id", &T::id), field("file_num", &T::file_num));
IPC_FS_RECORD(WriteError, field("id", &T::id), field("file_num", &T::file_num), field("err", &T::err));
IPC_FS_RECORD(WriteOffset, field("id", &T::id), field("file_num", &T::file_num), field("offset_blk", &T::offset_blk));
// `file_size` comes before `last_modified`, the reverse of `kind::FileDigestFromCM`. Objects go by
// name, so the text is unaffected, but C++ code that copies by position would exchange the two.
IPC_FS_RECORD(CheckDigest, field("id", &T::id), field("file_num", &T::file_num), field("file_size", &T::file_size),
              field("last_modified", &T::last_modified), field("is_upload", &T::is_upload),
              field("is_resume", &T::is_resume));
IPC_FS_RECORD(Rename, field("id", &T::id), field("path", &T::path), field("new_name", &T::new_name));
IPC_FS_RECORD(ReadFile, field("path", &T::path), field("id", &T::id), field("file_num", &T::file_num),
              field("include_hidden", &T::include_hidden), field("conn_id", &T::conn_id),
              field("overwrite_detection", &T::overwrite_detection));
IPC_FS_RECORD(CancelRead, field("id", &T::id), field("conn_id", &T::conn_id));
// Spelled out as a record with named fields, whereas `SendConfirm` holds just `bytes`. Despite the
// similar names the two payloads cannot be read by the same shape.
IPC_FS_RECORD(SendConfirmForRead, field("id", &T::id), field("file_num", &T::file_num), field("skip", &T::skip),
              field("offset_blk", &T::offset_blk), field("conn_id", &T::conn_id));
IPC_FS_RECORD(ReadAllFiles, field("path", &T::path), field("id", &T::id), field("include_hidden", &T::include_hidden),
              field("conn_id", &T::conn_id));
#undef IPC_FS_RECORD

template <>
struct Newtype<fs::SendConfirm>
{
    static constexpr auto member = &fs::SendConfirm::bytes;
};

// A file pair: name, then size.
template <>
struct Tuple<FileEntry>
{
    static constexpr std::string_view description = "a tuple of size 2";
    static constexpr std::string_view length_description = "a tuple of size 2";
    // A struct in C++ but a pair by position in the text, so it has no names there and a missing
    // part cannot be skipped over.
    static constexpr auto members = std::tuple{element(&FileEntry::name), element(&FileEntry::size)};
};

// ---------------------------------------------------------------- settings records
template <>
struct Record<Socks5Server>
{
    using T = Socks5Server;
    static constexpr std::string_view description = "struct Socks5Server";
    // With this form an array of two elements sets `proxy` and `username` and leaves `password` at
    // its default.
    static constexpr ArrayForm array_form = ArrayForm::Prefix;
    // Covers the object form in the same way: an object that has only "proxy" is accepted, and the
    // other two members keep the values the struct was built with.
    static constexpr bool members_optional = true;
    static constexpr auto fields =
        std::tuple{field("proxy", &T::proxy), field("username", &T::username), field("password", &T::password)};
    static constexpr auto table = field_names(fields);
};

// The key pair travels as a pair of byte arrays: secret key, then public key.
template <>
struct Tuple<KeyPair>
{
    static constexpr std::string_view description = "a tuple of size 2";
    static constexpr std::string_view length_description = "a tuple of size 2";
    // Both halves are byte data, so exchanged elements are not sure to be noticed by type. The
    // order must match on both sides.
    static constexpr auto members = std::tuple{element(&KeyPair::secret_key), element(&KeyPair::public_key)};
};

// The settings record `ipc::Config`, not `kind::Config`. The latter is a pair of strings and needs
// no descriptor, because its payload is `value`.
template <>
struct Record<Config>
{
    using T = Config;
    static constexpr std::string_view description = "struct Config";
    static constexpr ArrayForm array_form = ArrayForm::Prefix;
    static constexpr bool members_optional = true;
    // An empty "id" is left out when writing and reads back as empty.
    static constexpr bool omit_empty_first = true;
    // "id" has to stay first, since `omit_empty_first` names a position and not a field. In the
    // array form it is element 0, so the elements after it keep their places only if it is there.
    static constexpr auto fields = std::tuple{field("id", &T::id),
                                              field("enc_id", &T::enc_id),
                                              field("password", &T::password),
                                              field("salt", &T::salt),
                                              field("key_pair", &T::key_pair),
                                              field("key_confirmed", &T::key_confirmed),
                                              field("keys_confirmed", &T::keys_confirmed)};
    static constexpr auto table = field_names(fields);
};

template <>
struct Record<Config2>
{
    using T = Config2;
    static constexpr std::string_view description = "struct Config2";
    static constexpr ArrayForm array_form = ArrayForm::Prefix;
    static constexpr bool members_optional = true;
    // Element order for the array form, with "options" at position 6. An array that stops after
    // "serial" sets three members and leaves the other four at their defaults.
    static constexpr auto fields = std::tuple{field("rendezvous_server", &T::rendezvous_server),
                                              field("nat_type", &T::nat_type),
                                              field("serial", &T::serial),
                                              field("unlock_pin", &T::unlock_pin),
                                              field("trusted_devices", &T::trusted_devices),
                                              field("socks", &T::socks),
                                              field("options", &T::options)};
    static constexpr auto table = field_names(fields);
};

// ---------------------------------------------------------------- the envelope
template <>
struct Enum<Data>
{
    static constexpr std::string_view name = "Data";
    static constexpr std::string_view description = "adjacently tagged enum Data";
    // Taken over from data.h instead of being listed again, so the order already checked there
    // against the variant holds here too.
    static constexpr NameTable<kKindCount> names{kKindNames};
};

// Names of a variant alternative, by its index.
template <class V, std::size_t I>
constexpr std::string_view variant_name()
{
    // The first `names` is the table, the second the array inside it. `variant_name<FS, 1>()`
    // gives "ReadDir".
    return Enum<V>::names.names[I];
}

// Compares sizes only, for instance 18 alternatives of `FS` with `NameTable<18>`. For the nested
// enums the order of the names has to be kept right by hand.
template <class V>
constexpr bool enum_names_fit()
{
    return std::variant_size_v<V> == Enum<V>::names.size();
}
// Each new `Enum` specialisation has to be added to this list, or its table is not compared with
// its variant.
static_assert(enum_names_fit<Data>() && enum_names_fit<FS>() && enum_names_fit<DataKeyboard>() &&
              enum_names_fit<DataKeyboardResponse>() && enum_names_fit<DataMouse>() && enum_names_fit<DataControl>() &&
              enum_names_fit<PrivacyModeState>() && enum_names_fit<DataPortableService>() &&
              enum_names_fit<CustomEvent>());

} // namespace libtarnwick::ipc
