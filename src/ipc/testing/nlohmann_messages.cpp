/*
 * Builds sample messages and turns messages into ordered nlohmann trees and back, a second route
 * to the same JSON beside the project's own writer and reader. The readers look members up by key
 * below "c", so member order does not matter to them. No state is shared, and the readers do not
 * look at the "t" tag, so the caller picks the function that fits the message. The wrong
 * alternative in a Data value ends in std::bad_variant_access, a missing required member in a
 * nlohmann exception.
 */
#include "nlohmann_messages.h"

#include <string>
#include <utility>
#include <variant>

namespace libtarnwick::ipc::testing {
namespace {

using Json = OrderedJson;

Json socks_json(const Socks5Server& s)
{
    return Json{{"proxy", s.proxy}, {"username", s.username}, {"password", s.password}};
}

} // namespace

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
    // Fifty entries of two lengths: even numbers get a long text ending in the number, odd ones
    // just "Y". So option-number-4 holds "some longer option value 4" and option-number-5 holds
    // "Y".
    for (int i = 0; i < 50; ++i) {
        c2.options["option-number-" + std::to_string(i)] =
            i % 2 ? "Y" : "some longer option value " + std::to_string(i);
    }
    return kind::SyncConfig{std::pair{c, c2}};
}

// Needs a SyncConfig whose pair is present, because the dereference does not check for an absent
// one. Members appear in the output in the order they are inserted here.
Json sync_json(const Data& data)
{
    const auto& pair = *std::get<kind::SyncConfig>(data).value;
    const Config& c = pair.first;
    const Config2& c2 = pair.second;
    Json config = Json::object();
    // The one member that is left out when empty; sync_from_json fills in an empty text for it.
    if (!c.id.empty()) {
        config["id"] = c.id;
    }
    config["enc_id"] = c.enc_id;
    config["password"] = c.password;
    config["salt"] = c.salt;
    // The secret key goes first and the public key second; sync_from_json tells them apart by
    // index alone.
    config["key_pair"] = Json::array({c.key_pair.secret_key, c.key_pair.public_key});
    config["key_confirmed"] = c.key_confirmed;
    config["keys_confirmed"] = c.keys_confirmed;
    // An absent proxy becomes an explicit null and keeps its key, because sync_from_json fetches
    // "socks" with at(), which throws on a missing key.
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
    // Null leaves the optional empty. An object fills it, and then all three of its texts must be
    // there.
    if (const Json& s = b.at("socks"); !s.is_null()) {
        config2.socks = Socks5Server{s.at("proxy").get<std::string>(), s.at("username").get<std::string>(),
                                     s.at("password").get<std::string>()};
    }
    config2.options = b.at("options").get<std::map<std::string, std::string>>();
    return kind::SyncConfig{std::pair{std::move(config), std::move(config2)}};
}

Json small_json(const Data& data)
{
    // The optional has three states, which become null, true and false in "c".
    const auto& value = std::get<kind::HasNoActiveConns>(data).value;
    return Json{{"t", "HasNoActiveConns"}, {"c", value ? Json(*value) : Json(nullptr)}};
}

Data small_from_json(const Json& j)
{
    // The key itself is required even for an absent value: at() throws when "c" is missing, while
    // a null under it gives nullopt.
    const Json& c = j.at("c");
    return kind::HasNoActiveConns{c.is_null() ? std::nullopt : std::optional<bool>(c.get<bool>())};
}

Data realistic_login()
{
    kind::Login login;
    login.id = 7;
    login.is_file_transfer = false;
    login.is_view_camera = false;
    login.is_terminal = false;
    login.peer_id = "987654321";
    login.name = "Remote peer on a laptop";
    login.avatar = "https://avatars.example.net/987654321.png";
    login.authorized = true;
    login.port_forward = "";
    login.keyboard = true;
    login.clipboard = true;
    login.audio = true;
    login.file = true;
    login.file_transfer_enabled = true;
    login.restart = true;
    login.recording = false;
    login.block_input = false;
    login.privacy_mode = false;
    login.from_switch = false;
    return login;
}

Data login_from_json(const Json& j)
{
    // get_to takes the target type from the struct member, so a changed member type changes the
    // conversion with it. Every key read here is required; none falls back to a default.
    const Json& c = j.at("c");
    kind::Login login;
    c.at("id").get_to(login.id);
    c.at("is_file_transfer").get_to(login.is_file_transfer);
    c.at("is_view_camera").get_to(login.is_view_camera);
    c.at("is_terminal").get_to(login.is_terminal);
    c.at("peer_id").get_to(login.peer_id);
    c.at("name").get_to(login.name);
    c.at("avatar").get_to(login.avatar);
    c.at("authorized").get_to(login.authorized);
    c.at("port_forward").get_to(login.port_forward);
    c.at("keyboard").get_to(login.keyboard);
    c.at("clipboard").get_to(login.clipboard);
    c.at("audio").get_to(login.audio);
    c.at("file").get_to(login.file);
    c.at("file_transfer_enabled").get_to(login.file_transfer_enabled);
    c.at("restart").get_to(login.restart);
    c.at("recording").get_to(login.recording);
    c.at("block_input").get_to(login.block_input);
    c.at("privacy_mode").get_to(login.privacy_mode);
    c.at("from_switch").get_to(login.from_switch);
    return login;
}

} // namespace libtarnwick::ipc::testing
