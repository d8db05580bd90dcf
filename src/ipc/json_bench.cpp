// Encode and decode of a realistic settings sync and of the updater's small question, against
// nlohmann-json in the same run: to_json + dump, and parse + conversion into our structs.

#include "decode_data_text.h"
#include "json_writer.h"

#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace libtarnwick::ipc {
namespace {

using Json = nlohmann::ordered_json;

Data realistic_sync_config()
{
    Config c;
    c.id = "123456789";
    c.enc_id = "00" + std::string(40, 'e');
    c.password = "00" + std::string(60, 'p');
    c.salt = std::string(32, 's');
    c.key_pair = {Bytes(64, 200), Bytes(32, 100)};
    c.key_confirmed = true;
    c.keys_confirmed = {{"rs.example.net", true}};
    Config2 c2;
    c2.rendezvous_server = "rs.example.net:21116";
    c2.nat_type = 1;
    c2.serial = 3;
    c2.unlock_pin = "00" + std::string(20, 'u');
    c2.trusted_devices = "00" + std::string(80, 't');
    c2.socks = Socks5Server{"socks5://proxy.example.net:1080", "user", "secret"};
    for (int i = 0; i < 50; ++i) {
        c2.options["option-number-" + std::to_string(i)] =
            i % 2 ? "Y" : "some longer option value " + std::to_string(i);
    }
    return kind::SyncConfig{std::pair{c, c2}};
}

const Data kSync = realistic_sync_config();
const Data kSmall = kind::HasNoActiveConns{true};

// ---- the nlohmann side: the same JSON form, through its tree
Json socks_json(const Socks5Server& s)
{
    return Json{{"proxy", s.proxy}, {"username", s.username}, {"password", s.password}};
}

Json sync_json(const Data& data)
{
    const auto& pair = *std::get<kind::SyncConfig>(data).value;
    const Config& c = pair.first;
    const Config2& c2 = pair.second;
    Json config = Json::object();
    if (!c.id.empty()) {
        config["id"] = c.id;
    }
    config["enc_id"] = c.enc_id;
    config["password"] = c.password;
    config["salt"] = c.salt;
    config["key_pair"] = Json::array({c.key_pair.secret_key, c.key_pair.public_key});
    config["key_confirmed"] = c.key_confirmed;
    config["keys_confirmed"] = c.keys_confirmed;
    Json config2 = Json{{"rendezvous_server", c2.rendezvous_server},
                        {"nat_type", c2.nat_type},
                        {"serial", c2.serial},
                        {"unlock_pin", c2.unlock_pin},
                        {"trusted_devices", c2.trusted_devices},
                        {"socks", c2.socks ? socks_json(*c2.socks) : Json(nullptr)},
                        {"options", c2.options}};
    return Json{{"t", "SyncConfig"}, {"c", Json::array({std::move(config), std::move(config2)})}};
}

Data sync_from_json(const Json& j)
{
    const Json& c = j.at("c");
    const Json& a = c.at(0);
    const Json& b = c.at(1);
    Config config;
    config.id = a.value("id", std::string{});
    config.enc_id = a.at("enc_id").get<std::string>();
    config.password = a.at("password").get<std::string>();
    config.salt = a.at("salt").get<std::string>();
    config.key_pair.secret_key = a.at("key_pair").at(0).get<Bytes>();
    config.key_pair.public_key = a.at("key_pair").at(1).get<Bytes>();
    config.key_confirmed = a.at("key_confirmed").get<bool>();
    config.keys_confirmed = a.at("keys_confirmed").get<std::map<std::string, bool>>();
    Config2 config2;
    config2.rendezvous_server = b.at("rendezvous_server").get<std::string>();
    config2.nat_type = b.at("nat_type").get<std::int32_t>();
    config2.serial = b.at("serial").get<std::int32_t>();
    config2.unlock_pin = b.at("unlock_pin").get<std::string>();
    config2.trusted_devices = b.at("trusted_devices").get<std::string>();
    if (const Json& s = b.at("socks"); !s.is_null()) {
        config2.socks = Socks5Server{s.at("proxy").get<std::string>(), s.at("username").get<std::string>(),
                                     s.at("password").get<std::string>()};
    }
    config2.options = b.at("options").get<std::map<std::string, std::string>>();
    return kind::SyncConfig{std::pair{std::move(config), std::move(config2)}};
}

Json small_json(const Data& data)
{
    const auto& value = std::get<kind::HasNoActiveConns>(data).value;
    return Json{{"t", "HasNoActiveConns"}, {"c", value ? Json(*value) : Json(nullptr)}};
}

Data small_from_json(const Json& j)
{
    const Json& c = j.at("c");
    return kind::HasNoActiveConns{c.is_null() ? std::nullopt : std::optional<bool>(c.get<bool>())};
}

// ---- benchmarks
void encode_ours(benchmark::State& state, const Data& data)
{
    const std::size_t bytes = write_data_json(data).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_data_json(data));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void decode_ours(benchmark::State& state, const Data& data)
{
    const std::string text = write_data_json(data);
    for (auto _ : state) {
        auto read = decode_data_text(text);
        if (!read) {
            state.SkipWithError("our reader refused its own text");
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class ToJson>
void encode_nlohmann(benchmark::State& state, const Data& data, ToJson to_json)
{
    const std::size_t bytes = to_json(data).dump().size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(to_json(data).dump());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

template <class FromJson>
void decode_nlohmann(benchmark::State& state, const Data& data, FromJson from_json)
{
    const std::string text = write_data_json(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(from_json(Json::parse(text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EncodeSyncConfig(benchmark::State& s)
{
    encode_ours(s, kSync);
}
void BM_EncodeSyncConfigNlohmann(benchmark::State& s)
{
    encode_nlohmann(s, kSync, sync_json);
}
void BM_DecodeSyncConfig(benchmark::State& s)
{
    decode_ours(s, kSync);
}
void BM_DecodeSyncConfigNlohmann(benchmark::State& s)
{
    decode_nlohmann(s, kSync, sync_from_json);
}
void BM_EncodeHasNoActiveConns(benchmark::State& s)
{
    encode_ours(s, kSmall);
}
void BM_EncodeHasNoActiveConnsNlohmann(benchmark::State& s)
{
    encode_nlohmann(s, kSmall, small_json);
}
void BM_DecodeHasNoActiveConns(benchmark::State& s)
{
    decode_ours(s, kSmall);
}
void BM_DecodeHasNoActiveConnsNlohmann(benchmark::State& s)
{
    decode_nlohmann(s, kSmall, small_from_json);
}

BENCHMARK(BM_EncodeSyncConfig);
BENCHMARK(BM_EncodeSyncConfigNlohmann);
BENCHMARK(BM_DecodeSyncConfig);
BENCHMARK(BM_DecodeSyncConfigNlohmann);
BENCHMARK(BM_EncodeHasNoActiveConns);
BENCHMARK(BM_EncodeHasNoActiveConnsNlohmann);
BENCHMARK(BM_DecodeHasNoActiveConns);
BENCHMARK(BM_DecodeHasNoActiveConnsNlohmann);

VARNO_BENCH_RATIO(encode_sync, "encode SyncConfig vs nlohmann", "BM_EncodeSyncConfig", "BM_EncodeSyncConfigNlohmann",
                  0);
VARNO_BENCH_RATIO(decode_sync, "decode SyncConfig vs nlohmann", "BM_DecodeSyncConfig", "BM_DecodeSyncConfigNlohmann",
                  2.0);
VARNO_BENCH_RATIO(encode_small, "encode HasNoActiveConns vs nlohmann", "BM_EncodeHasNoActiveConns",
                  "BM_EncodeHasNoActiveConnsNlohmann", 0);
VARNO_BENCH_RATIO(decode_small, "decode HasNoActiveConns vs nlohmann", "BM_DecodeHasNoActiveConns",
                  "BM_DecodeHasNoActiveConnsNlohmann", 2.0);

} // namespace
} // namespace libtarnwick::ipc
