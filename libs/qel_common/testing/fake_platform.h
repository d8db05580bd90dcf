#pragma once

// Platform services with chosen answers. The environment passes through to the real one, so
// tests steer HOME with setenv; everything else answers what the test set.

#include "platform_services.h"

#include <mutex>

namespace qel_common::testing {

class FakePlatform final : public PlatformServices
{
public:
    static constexpr std::string_view kUuid = "5C0A3E6B-2D41-4F7A-9B8E-1D2C3B4A5F60";
    static constexpr std::string_view kUuidError = "platform UUID unavailable: fake registry";

    std::optional<std::string> environment(std::string_view name) override;
    std::optional<std::string> home_of(std::uint32_t uid) override;
    std::optional<std::string> login_name(std::uint32_t uid) override;
    std::uint32_t real_uid() override;
    std::uint32_t effective_uid() override;
    Result<std::string> host_name() override;
    Result<std::vector<LinkEntry>> link_entries() override;
    Result<std::vector<Ipv4Entry>> ipv4_entries() override;
    Result<std::string> platform_uuid() override;

    // Every uid's account entry; nothing makes the entry missing. Default "/var/root", "root".
    void set_account(std::optional<std::string> home, std::optional<std::string> login);
    void set_uids(std::uint32_t real, std::uint32_t effective);
    void set_host_name(Result<std::string> answer);
    void set_link_entries(Result<std::vector<LinkEntry>> answer);
    void set_ipv4_entries(Result<std::vector<Ipv4Entry>> answer);
    // The next `count` reads fail, then reads give `uuid`.
    void fail_uuid(unsigned count, std::string uuid = std::string(kUuid));
    void fail_uuid_always();
    unsigned uuid_reads() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> home_ = "/var/root";
    std::optional<std::string> login_ = "root";
    std::uint32_t real_uid_ = 0;
    std::uint32_t effective_uid_ = 0;
    Result<std::string> host_name_ = std::string("test-host");
    Result<std::vector<LinkEntry>> links_ =
        std::vector<LinkEntry>{{"lo", {0, 0, 0, 0, 0, 0}}, {"en0", {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}}};
    Result<std::vector<Ipv4Entry>> ipv4_ = std::vector<Ipv4Entry>{};
    std::string uuid_{kUuid};
    unsigned failures_left_ = 0;
    bool always_fail_ = false;
    unsigned uuid_reads_ = 0;
};

} // namespace qel_common::testing
