/*
 * Builds shared byte runs, either by copying into fresh storage or by taking a vector over, with
 * each run holding a reference that keeps its storage alive.
 */
#include "bytes_codec/bytes.h"

namespace qel_common::bytes_codec {

SharedBytes SharedBytes::copy_of(std::span<const std::uint8_t> bytes)
{
    auto storage = std::make_shared_for_overwrite<std::uint8_t[]>(bytes.size());
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(storage.get(), bytes.data(), bytes.size());
    }
    auto* data = storage.get();
    return SharedBytes(std::move(storage), data, bytes.size());
}

SharedBytes SharedBytes::adopt(Bytes bytes)
{
    auto owner = std::make_shared<Bytes>(std::move(bytes));
    auto* data = owner->data();
    const auto size = owner->size();
    // Points at the bytes but counts references on the vector, so data and size are read before
    // owner is moved from.
    return SharedBytes(std::shared_ptr<std::uint8_t[]>(std::move(owner), data), data, size);
}

SharedSlice::SharedSlice(Bytes bytes)
{
    if (bytes.empty()) {
        return;
    }
    auto owned = std::make_shared<const Bytes>(std::move(bytes));
    data_ = owned->data();
    size_ = owned->size();
    storage_ = std::move(owned);
}

SharedSlice SharedSlice::copy_of(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return {};
    }
    auto owned = SharedBytes::copy_of(bytes);
    return SharedSlice(owned.shared_storage(), owned.data(), owned.size());
}

} // namespace qel_common::bytes_codec
