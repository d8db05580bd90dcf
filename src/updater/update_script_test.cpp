/*
 * Tests the script values from three sides: their forms, their shell quoting and the rendered
 * script as bash reads it. The refusal tests start from a valid set and change one field, so the
 * error can be traced to that field. The quoting tests do not stop at comparing text: they hand
 * the result to /bin/bash and compare what it prints with what went in, which needs a bash at that
 * path and a writable temporary directory.
 */
#include "update_script.h"

#include "peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

namespace fs = std::filesystem;
using qel_common::testing::run_command;

// The last six characters stand for what mktemp would fill in.
constexpr std::string_view kStaging = "/tmp/.tarnwickupdate-root-a1B2c3";

UpdateScriptValues production_values()
{
    // The root and the tool path are left to their defaults, so paths begin directly at
    // "/Applications" or "/Library".
    return make_update_script_values("Tarnwick", "com.varn.Tarnwick", kStaging, {0, 501});
}

TEST(BundleSwapScriptValues, ProductionValuesHaveTheirForms)
{
    const auto v = production_values();
    EXPECT_EQ(v.agent_plist, "/Library/LaunchAgents/com.varn.Tarnwick_server.plist");
    EXPECT_EQ(v.daemon_plist, "/Library/LaunchDaemons/com.varn.Tarnwick_service.plist");
    EXPECT_EQ(v.app_bundle, "/Applications/Tarnwick.app");
    EXPECT_EQ(v.extracted_bundle, std::string(kStaging) + "/Tarnwick.app");
    EXPECT_EQ(v.tool_path, "/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_TRUE(validate_update_script_values(v));
}

TEST(BundleSwapScriptValues, EachValueOutOfItsFormIsRefusedByName)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(UpdateScriptValues&);
        // The field name expected at the end of the error message.
        const char* refused;
    };
    // The expected name is that of the first check that fails. A changed application name also
    // breaks the labels and the bundle path, but it is checked before them; likewise a changed
    // root is reported before the staging directory that no longer fits it. The suffix "a1/2c3"
    // keeps the right length, so only the character test can refuse it.
    const Case cases[] = {
        {"space in the app name", [](UpdateScriptValues& v) { v.app_name = "Tar nwick"; }, "application name"},
        {"semicolon in the app name", [](UpdateScriptValues& v) { v.app_name = "a;b"; }, "application name"},
        {"empty app name", [](UpdateScriptValues& v) { v.app_name.clear(); }, "application name"},
        {"staging elsewhere", [](UpdateScriptValues& v) { v.staging_dir = "/var/tmp/.tarnwickupdate-root-a1B2c3"; },
         "staging directory"},
        {"staging suffix too short", [](UpdateScriptValues& v) { v.staging_dir = "/tmp/.tarnwickupdate-root-a1B2c"; },
         "staging directory"},
        {"staging suffix with a slash",
         [](UpdateScriptValues& v) { v.staging_dir = "/tmp/.tarnwickupdate-root-a1/2c3"; }, "staging directory"},
        {"staging with a quote", [](UpdateScriptValues& v) { v.staging_dir = "/tmp/.tarnwickupdate-root-a1'2c3"; },
         "staging directory"},
        {"no GUI uid", [](UpdateScriptValues& v) { v.gui_uids.clear(); }, "GUI uid list"},
        {"agent label of another app", [](UpdateScriptValues& v) { v.agent_label = "com.varn.Other_server"; },
         "agent label"},
        {"agent label without prefix", [](UpdateScriptValues& v) { v.agent_label = ".Tarnwick_server"; },
         "agent label"},
        {"labels of two bases", [](UpdateScriptValues& v) { v.daemon_label = "com.other.Tarnwick_service"; },
         "daemon label"},
        {"label with a space", [](UpdateScriptValues& v) { v.daemon_label = "com varn.Tarnwick_service"; },
         "daemon label"},
        {"plist elsewhere", [](UpdateScriptValues& v) { v.agent_plist = "/tmp/com.varn.Tarnwick_server.plist"; },
         "agent property list"},
        {"daemon plist of the agent", [](UpdateScriptValues& v) { v.daemon_plist = v.agent_plist; },
         "daemon property list"},
        {"bundle elsewhere", [](UpdateScriptValues& v) { v.app_bundle = "/Applications/../Tarnwick.app"; },
         "app bundle path"},
        {"backup outside staging", [](UpdateScriptValues& v) { v.daemon_plist_backup = "/tmp/daemon_plist.bak"; },
         "daemon plist backup"},
        {"agent backup swapped", [](UpdateScriptValues& v) { v.agent_plist_backup = v.daemon_plist_backup; },
         "agent plist backup"},
        {"extracted bundle renamed", [](UpdateScriptValues& v) { v.extracted_bundle += "x"; }, "extracted bundle"},
        {"relative root", [](UpdateScriptValues& v) { v.system_root = "tmp/root"; }, "system root"},
        {"root with a trailing slash", [](UpdateScriptValues& v) { v.system_root = "/tmp/root/"; }, "system root"},
        {"root with dot-dot", [](UpdateScriptValues& v) { v.system_root = "/tmp/../root"; }, "system root"},
        {"root with a newline", [](UpdateScriptValues& v) { v.system_root = "/tmp/ro\not"; }, "system root"},
        {"relative tool directory", [](UpdateScriptValues& v) { v.tool_path = "/usr/bin:bin"; }, "tool search path"},
        {"empty tool directory", [](UpdateScriptValues& v) { v.tool_path = "/usr/bin::/bin"; }, "tool search path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case, so changes do not add up.
        auto v = production_values();
        c.change(v);
        const auto checked = validate_update_script_values(v);
        // Has to stop the test here, because the next line reads the error.
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().text, "[root-update] unsafe update script value: " + std::string(c.refused));
        // Rendering must refuse the same values by itself, without the caller validating first.
        EXPECT_FALSE(render_update_script(v));
    }
}

TEST(BundleSwapScriptValues, ValuesUnderARootMustCarryIt)
{
    // A space and a quote are allowed in a root, as only control characters and odd components are
    // refused; the shell quoting has to cope with them.
    auto v = make_update_script_values("Tarnwick", "com.varn.Tarnwick", "/r o'ot/tmp/.tarnwickupdate-root-XyZ123",
                                       {501}, "/r o'ot", "/r o'ot/bin:/usr/bin:/bin");
    EXPECT_TRUE(validate_update_script_values(v));
    // Correct for an empty root, but here the rebuilt path starts with "/r o'ot", so the two
    // differ.
    v.app_bundle = "/Applications/Tarnwick.app";
    EXPECT_FALSE(validate_update_script_values(v));
}

TEST(BundleSwapScriptQuoting, SingleQuotesHoldAnyText)
{
    struct Case
    {
        const char* text;
        const char* quoted;
    };
    // In the fourth row both quotes are replaced on their own, which gives four characters for
    // each between the outer pair.
    const Case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"a b\tc", "'a b\tc'"},
        {"$(id) `id` \"x\" \\n *", "'$(id) `id` \"x\" \\n *'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shell_quote(c.text), c.quoted);
        // Bash undoes the quoting and printf prints the argument without a newline, so the output
        // must equal the original text. For the empty text the pair of quotes still passes one
        // empty argument.
        const auto echoed = run_command({"/bin/bash", "-c", "printf %s " + shell_quote(c.text)});
        EXPECT_EQ(echoed.exit_code, 0);
        EXPECT_EQ(echoed.out, c.text);
    }
}

// Every rendering parses, and each value reads back as given however it is spelt.
TEST(BundleSwapScriptQuoting, RenderingsParseAndKeepTheirValues)
{
    // Roots that a shell would split, expand or run if they were not quoted; "$(touch x)" would
    // leave a file behind as evidence.
    const char* roots[] = {
        "",          "/tmp/plain",   "/tmp/with space",  "/tmp/it's",     "/tmp/\"dq\"", "/tmp/$(touch x)",
        "/tmp/`id`", "/tmp/a'b c'd", "/tmp/back\\slash", "/tmp/star*?[x]"};
    // The process id keeps test runs at the same time out of each other's directory.
    const auto scratch = fs::temp_directory_path() / ("update-script-test-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    for (const auto* root : roots) {
        SCOPED_TRACE(root);
        const std::string r(root);
        // The name uses all three permitted punctuation marks, and 4294967295 is the largest uid
        // the 32-bit type holds.
        const auto values =
            make_update_script_values("Tar-n.w_ick", "com.varn.Tar-n.w_ick", r + "/tmp/.tarnwickupdate-root-Q1w2E3",
                                      {0, 501, 4294967295u}, r, (r.empty() ? "" : r + "/bin:") + "/usr/bin:/bin");
        const auto text = render_update_script(values);
        ASSERT_TRUE(text) << text.error().text;
        EXPECT_TRUE(text->starts_with("#!/bin/sh\n# shellcheck shell=bash\n"));
        // A leftover "@NAME@" would mean that the template has a placeholder which the renderer
        // does not know.
        EXPECT_FALSE(std::regex_search(*text, std::regex("@[A-Z_]+@")));
        const auto script = scratch / "tarnwick_update.sh";
        std::ofstream(script, std::ios::trunc) << *text;
        // With -n bash parses the script but runs none of its commands.
        EXPECT_EQ(run_command({"/bin/bash", "-n", script.string()}).exit_code, 0);

        // The assignments alone, up to the first function, evaluated and printed back.
        const auto cut = text->find("\nlog() {");
        ASSERT_NE(cut, std::string::npos);
        // Overwrites the full script with its head plus one printf, so the swap itself does not
        // run. The element count shows that the uid list splits into three words, and
        // failure_marker shows a path which the script forms from the root itself.
        std::ofstream(script, std::ios::trunc)
            << text->substr(0, cut) << "\nprintf '%s\\n' \"$PATH\" \"$system_root\" \"$staging_dir\" \"$app_bundle\" "
            << "\"$agent_plist\" \"$gui_uid_list\" \"${#listed_uids[@]}\" \"$failure_marker\"\n";
        // The working directory is the scratch directory, so a stray "touch x" would create its
        // file where the check below looks.
        const auto printed = run_command(
            {"/bin/bash", "-c", "cd " + shell_quote(scratch.string()) + " && /bin/bash tarnwick_update.sh"});
        // printf repeats its format for each argument, so the values come back one per line in the
        // order given; an empty root gives an empty line.
        EXPECT_EQ(printed.out, values.tool_path + "\n" + r + "\n" + values.staging_dir + "\n" + values.app_bundle +
                                   "\n" + values.agent_plist + "\n0 501 4294967295\n3\n" + r +
                                   "/var/root/.tarnwickupdate_failed\n");
        EXPECT_FALSE(fs::exists(scratch / "x"));
    }
    fs::remove_all(scratch);
}

} // namespace
} // namespace libtarnwick::updater
