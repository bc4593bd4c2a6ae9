/*
 * Runs the updater against a local HTTPS server, from reading the manifest to starting the
 * downloaded installer. UpdaterTest holds the server, its certificate authority, the signing key
 * and the folders; UpdateFlowTest puts the program's commands on top of them. A flow test
 * publishes a package with its manifest, calls check_update and then install_update, which needs
 * an offer from the check before it. The package is a shell script that writes its arguments to a
 * marker file, so that file shows whether an installer ran.
 */
#include "shell/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.hpp"
#include "core/companion_state.hpp"
#include "core/shared_states.hpp"
#include "shell/updater/update_install.hpp"
#include "support/fake_shell.hpp"
#include "support/fake_update_service.hpp"
#include "support/https_test_server.hpp"
#include "support/runtime.hpp"
#include "support/test_certificates.hpp"

namespace corvantis::shell::updater {
namespace {

using nlohmann::json;
using testing::ScriptedResponse;
using testing::TestSigningKey;

constexpr std::string_view kManifestPath = "/companion/latest.json";
constexpr std::string_view kPackagePath = "/packages/corvantis-0.1.5";
// The trusted comment the install accepts: its version must be the one the manifest offers and its
// platform the running one. The refusal cases change one or the other.
constexpr std::string_view kGoodComment =
    "timestamp:1765000000 version:0.1.5 platform:linux-x86_64";

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing file gives an empty list, which lets a caller poll before the file is written. A line
// feed at the end of the last line adds no empty entry.
std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Polls for up to ten seconds, since the installer is a process of its own and may write its
// marker after the command has answered. The condition is tried before the deadline is looked at,
// so it runs at least once.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::HttpsTestServerOptions options;
        // The certificate is issued for the loopback address by the test root, and settings()
        // hands that root to the updater as an extra one, so the connection does not depend on the
        // machine's trust store.
        options.certificate = authority_.issue_server_certificate({"127.0.0.1"});
        server_ = std::make_unique<testing::HttpsTestServer>(std::move(options));
        folder_ = shell_.temp_root() / "cache";
        marker_ = shell_.temp_root() / "installer-ran";
    }

    // Gives a complete, working set on each call, so a test changes the one field it is about. The
    // default running version, 0.1.4, is one step below the 0.1.5 that the tests publish.
    UpdaterSettings settings(std::string running = "0.1.4") {
        UpdaterSettings made;
        made.manifest_url = server_->url(kManifestPath);
        made.public_key = key_.public_key();
        made.running_version = std::move(running);
        made.install_mode = "passive";
        made.timeout = std::chrono::seconds(10);
        made.download_parent = folder_ / "updates";
        made.extra_root_pem = authority_.root_pem();
        // The test process poses as the program to be replaced: its pid turns up after --replace,
        // and its executable in the installer's environment.
        made.replaced = ::getpid();
        // The exit is posted to the shell's main thread instead of being made here. Tests see it
        // through shell_.exit_code(), which stays empty as long as nothing was handed over.
        made.hand_over = [this] { shell_.run_on_main([this] { (void)shell_.exit(0); }); };
        return made;
    }

    // Throws because the ASSERT macros work only in functions that return void; the exception
    // still fails the test, with the reason in its text.
    std::unique_ptr<Updater> updater(UpdaterSettings with) {
        auto made = make_updater(std::move(with));
        if (!made) {
            throw std::runtime_error("no updater: " + made.error());
        }
        return std::move(*made);
    }

    // Table loops call this once a case and count on the newest body being the one served.
    void serve_manifest(std::string body) {
        server_->route("GET", std::string(kManifestPath),
                       ScriptedResponse{.body = std::move(body)});
    }

    // An installer that writes its arguments, one a line, to the marker file, then the program
    // its environment names.
    std::string installer_script() const {
        // printf repeats its format for each argument, which puts one on a line. The first is the
        // path the script was started from; the last is the replaced program, or the word unset
        // when the variable is missing, so the number of lines does not depend on the environment.
        return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" \"${CORVANTIS_REPLACED_PROGRAM-unset}\" > "
               "'" +
               marker_.string() + "'\n";
    }

    // The manifest carries the whole signature file as one base64 text, so the file is encoded
    // once more here.
    std::string signature(std::string_view package, std::string_view comment = kGoodComment) {
        return testing::base64_of(
            key_.signature_file(package, {.trusted_comment = std::string(comment)}));
    }

    // What the download folder still holds.
    std::size_t left_in_downloads() const {
        std::error_code ignored;
        auto parent = folder_ / "updates";
        // The folder does not exist until something is downloaded, and that counts as nothing
        // left.
        if (!std::filesystem::exists(parent)) {
            return 0;
        }
        // Folders are counted as well as files, so an empty package folder left behind after a
        // refusal is noticed too.
        return static_cast<std::size_t>(
            std::distance(std::filesystem::recursive_directory_iterator(parent, ignored),
                          std::filesystem::recursive_directory_iterator()));
    }

    testing::FakeShell shell_;
    testing::TestAuthority authority_{"Corvantis Update Test Root"};
    std::unique_ptr<testing::HttpsTestServer> server_;
    TestSigningKey key_;
    std::filesystem::path folder_;
    std::filesystem::path marker_;
};

TEST_F(UpdaterTest, TheManifestNamesAnOfferOnlyForANewerVersionWithThisPlatform) {
    const std::string url = "https://downloads.example/corvantis-next";
    const std::string signed_package = signature("package");
    auto manifest = [&](std::string_view version) {
        return testing::update_manifest(version, url, signed_package, "Fixes");
    };
    // Spaces after the JSON leave its meaning alone, so the two size cases differ in length only:
    // 262,144 bytes, which is 256 * 1024, still pass and one more fails.
    const std::string padded = manifest("0.1.5");
    // Versions follow semantic version precedence. Running 1.0.0-beta.11 and offered 1.0.0-beta.2,
    // the identifiers compare as 2 < 11, so there is no offer, although as text "2" would sort
    // after "11".
    const struct {
        const char* name;
        std::string running;
        std::string body;
        std::optional<std::string> offered;  // the version, or none
        // Sets an error apart from a check that finds nothing: an older version, or no entry for
        // this platform, succeeds with an empty offer, while a malformed manifest is an error.
        bool fails = false;
    } cases[] = {
        {"newer", "0.1.4", manifest("0.1.5"), "0.1.5"},
        {"equal", "0.1.4", manifest("0.1.4"), std::nullopt},
        {"lower", "0.1.4", manifest("0.1.3"), std::nullopt},
        {"build metadata does not count", "0.1.4", manifest("0.1.4+build.7"), std::nullopt},
        {"a pre-release of the running version is older", "0.1.4", manifest("0.1.4-rc.1"),
         std::nullopt},
        {"a pre-release of a newer version", "0.1.4", manifest("0.1.5-beta.1"), "0.1.5-beta.1"},
        {"the release after its pre-release", "1.0.0-rc.1", manifest("1.0.0"), "1.0.0"},
        {"numeric identifiers by value", "1.0.0-beta.11", manifest("1.0.0-beta.2"), std::nullopt},
        {"words above numbers", "1.0.0-alpha.1", manifest("1.0.0-alpha.beta"), "1.0.0-alpha.beta"},
        {"more identifiers rank higher", "1.0.0-alpha", manifest("1.0.0-alpha.1"), "1.0.0-alpha.1"},
        {"no entry for this platform", "0.1.4",
         R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://x/y","signature":"s"}}})",
         std::nullopt},
        {"exactly 256 KiB", "0.1.4", padded + std::string(262'144 - padded.size(), ' '), "0.1.5"},
        {"over 256 KiB", "0.1.4", padded + std::string(262'145 - padded.size(), ' '), std::nullopt,
         true},
        {"not JSON", "0.1.4", "version 0.1.5", std::nullopt, true},
        {"an array", "0.1.4", R"(["0.1.5", null, null, {}])", std::nullopt, true},
        {"two numbers", "0.1.4", manifest("0.2"), std::nullopt, true},
        {"a leading v", "0.1.4", manifest("v0.1.5"), std::nullopt, true},
        {"a leading zero", "0.1.4", manifest("0.01.5"), std::nullopt, true},
        {"no platforms", "0.1.4", R"({"version":"0.1.5"})", std::nullopt, true},
        {"an entry without its signature", "0.1.4",
         R"({"version":"0.1.5","platforms":{"linux-x86_64":{"url":"https://x/y"}}})", std::nullopt,
         true},
        {"notes that are no text", "0.1.4",
         R"({"version":"0.1.5","notes":7,"platforms":{"linux-x86_64":{"url":"https://x/y","signature":"s"}}})",
         std::nullopt, true},
        {"a repeated key", "0.1.4", R"({"version":"0.1.3","version":"0.1.5","platforms":{}})",
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        serve_manifest(c.body);
        auto checked = updater(settings(c.running))->check();
        if (c.fails) {
            EXPECT_FALSE(checked) << c.name;
            continue;
        }
        // Two layers are opened in turn, first the result and then the offer inside it. Both are
        // asserted, because the lines below dereference them.
        ASSERT_TRUE(checked) << c.name << ": " << checked.error();
        ASSERT_EQ(checked->has_value(), c.offered.has_value()) << c.name;
        if (c.offered) {
            EXPECT_EQ((*checked)->version, *c.offered) << c.name;
            EXPECT_EQ((*checked)->notes, "Fixes") << c.name;
            EXPECT_EQ((*checked)->download_url, url) << c.name;
            EXPECT_EQ((*checked)->signature, signed_package) << c.name;
            // The offer takes over the timeout of the settings, so the later download is bound by
            // it too.
            EXPECT_EQ((*checked)->timeout, std::chrono::seconds(10)) << c.name;
        }
    }
}

TEST_F(UpdaterTest, RedirectsAreFollowedFiveTimesAndOnlyToHttps) {
    const std::string body = testing::update_manifest("0.1.5", "https://x/y", signature("x"));
    auto redirect = [](std::string location) {
        return ScriptedResponse{.status = 302, .headers = {{"Location", std::move(location)}}};
    };
    server_->route("GET", "/final.json", ScriptedResponse{.body = body});
    // Builds a chain in which /hopN takes exactly N redirects: /hop5 goes through hop4, hop3, hop2
    // and hop1 to /final.json, /hop6 needs one more. Locations after the first have no leading
    // slash, so they must be resolved against the current address.
    for (int hop = 1; hop <= 6; ++hop) {
        server_->route("GET", "/hop" + std::to_string(hop),
                       redirect(hop == 1 ? "/final.json" : "hop" + std::to_string(hop - 1)));
    }
    server_->route("GET", "/to-http",
                   redirect("http://127.0.0.1:" + std::to_string(server_->port()) + "/final.json"));
    const struct {
        const char* name;
        std::string path;
        bool offered;
    } cases[] = {
        {"five redirects, relative locations", "/hop5", true},
        {"a sixth redirect", "/hop6", false},
        {"a redirect to http", "/to-http", false},
    };
    for (const auto& c : cases) {
        auto with = settings();
        with.manifest_url = server_->url(c.path);
        auto checked = updater(std::move(with))->check();
        // A failed check and one without an offer both read as false here; the table does not tell
        // them apart.
        EXPECT_EQ(checked.has_value() && checked->has_value(), c.offered) << c.name;
    }
    auto http = settings();
    http.manifest_url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/final.json";
    EXPECT_FALSE(updater(std::move(http))->check()) << "an http manifest address";
}

// What `base64` gives without -w0: lines of 76 characters.
std::string wrapped(std::string_view base64) {
    std::string out;
    // substr stops at the end of the text, so a shorter last piece still becomes a line with its
    // own line end.
    for (std::size_t at = 0; at < base64.size(); at += 76) {
        out += std::string(base64.substr(at, 76)) + "\n";
    }
    return out;
}

// Signature texts that are no signature file, whatever their package; each fails the check.
struct MalformedSignature {
    const char* name;
    std::string text;
};

std::vector<MalformedSignature> malformed_signatures(const std::string& good_file,
                                                     const std::string& public_key) {
    // Becomes the four lines of the file: untrusted comment, signature, trusted comment, global
    // signature. Each line, the last included, must end in a line feed, since the next one starts
    // just after the one found.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < good_file.size();) {
        const auto end = good_file.find('\n', at);
        lines.push_back(good_file.substr(at, end - at));
        at = end + 1;
    }
    // Encodes the joined lines properly, so that such a case is refused for its content and not
    // for the outer base64.
    auto file = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const auto& part : parts) {
            text += part + "\n";
        }
        return testing::base64_of(text);
    };
    // The byte count includes the two algorithm letters: line_of(73) is "ED" and 71 filler bytes,
    // one short of the 74 that a signature line holds. With "EX" the length is right and the
    // letters alone are wrong.
    auto line_of = [](std::size_t bytes, std::string_view algorithm = "ED") {
        std::string raw(algorithm);
        raw.resize(bytes, '\x07');
        return testing::base64_of(raw);
    };
    const std::string good = testing::base64_of(good_file);
    return {
        {"empty", ""},
        {"not base64", "not base64!"},
        {"the signature file itself, not its base64", good_file},
        {"base64 wrapped at 76 characters", wrapped(good)},
        {"base64 with a line end after it", good + "\n"},
        {"base64 with a space in it", good.substr(0, 40) + " " + good.substr(40)},
        {"base64 cut short by a character", good.substr(0, good.size() - 1)},
        {"three lines", file({lines[0], lines[1], lines[2]})},
        {"five lines", file({lines[0], lines[1], lines[2], lines[3], lines[3]})},
        {"no untrusted comment first", file({lines[2], lines[1], lines[2], lines[3]})},
        {"no trusted comment third", file({lines[0], lines[1], lines[0], lines[3]})},
        {"a signature line of 73 bytes", file({lines[0], line_of(73), lines[2], lines[3]})},
        {"a signature line of 75 bytes", file({lines[0], line_of(75), lines[2], lines[3]})},
        {"an unknown algorithm", file({lines[0], line_of(74, "EX"), lines[2], lines[3]})},
        {"a global signature of 63 bytes", file({lines[0], lines[1], lines[2], line_of(63)})},
        {"a signature line that is not base64", file({lines[0], "RUQ*", lines[2], lines[3]})},
        {"the public key file in its place", public_key},
    };
}

TEST_F(UpdaterTest, AManifestWhoseSignatureIsNoSignatureFileFailsTheCheck) {
    const std::string good_file =
        key_.signature_file("package", {.trusted_comment = std::string(kGoodComment)});
    for (const auto& c : malformed_signatures(good_file, key_.public_key())) {
        // 0.1.5 would be offered and 0.1.4 equals the running version. Both must fail, so the
        // signature text is read even where there is nothing to offer.
        for (std::string_view version : {"0.1.5", "0.1.4"}) {
            serve_manifest(testing::update_manifest(version, "https://x/y", c.text));
            auto checked = updater(settings())->check();
            EXPECT_FALSE(checked) << c.name << ", offering " << version;
        }
    }
    // The same file with CRLF line ends reads as it does with LF.
    std::string crlf;
    // Turns each line feed into a carriage return and a line feed; the other characters pass
    // unchanged.
    for (char ch : good_file) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    for (const std::string& file : {good_file, crlf}) {
        serve_manifest(testing::update_manifest("0.1.5", "https://x/y", testing::base64_of(file)));
        auto checked = updater(settings())->check();
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_TRUE(checked->has_value());
    }
}

TEST_F(UpdaterTest, AKeyThatDoesNotReadBuildsNoUpdater) {
    std::string one_line = testing::base64_of("untrusted comment: only a comment\n");
    // A key line holds 42 bytes: two algorithm letters, an eight-byte id and a 32-byte key. Here 2
    // + 40 keeps that length, so just the letters are wrong.
    std::string wrong_algorithm =
        testing::base64_of("untrusted comment: x\n" +
                           testing::base64_of(std::string("Ex") + std::string(40, '\x01')) + "\n");
    // 2 + 39 bytes: after the letters and the id, 31 are left for the key.
    std::string short_key = testing::base64_of(
        "untrusted comment: x\n" + testing::base64_of("Ed" + std::string(39, '\x01')) + "\n");
    const struct {
        const char* name;
        std::string key;
    } cases[] = {
        {"not base64", "not base64!"},
        {"one line", one_line},
        {"no comment line", testing::base64_of("RWQ=\n" + testing::base64_of("x") + "\n")},
        {"another algorithm", wrong_algorithm},
        {"a key of 31 bytes", short_key},
    };
    for (const auto& c : cases) {
        auto with = settings();
        with.public_key = c.key;
        EXPECT_FALSE(make_updater(std::move(with))) << c.name;
    }
    // The control: the same settings with the fixture's own key build an updater, so the refusals
    // above come from the key.
    EXPECT_TRUE(make_updater(settings())) << "the test key";
}

TEST(InstallerEnvironmentTest, NamesTheReplacedProgramInPlaceOfAnyEarlierName) {
    std::string home = "HOME=/home/player";
    std::string stale = "CORVANTIS_REPLACED_PROGRAM=/tmp/elsewhere/bin/Corvantis";
    std::string display = "DISPLAY=:0";
    // Laid out like environ: pointers to writable strings, closed by a null pointer. The strings
    // must outlive the array, which does not own them.
    char* environment[] = {home.data(), stale.data(), display.data(), nullptr};
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Other entries keep their order, the stale one is dropped and the new one goes to the end.
    EXPECT_EQ(installer_environment(environment, ::getpid()),
              (std::vector<std::string>{home, display, "CORVANTIS_REPLACED_PROGRAM=" + self}));
    // A process that is gone names no program, rather than a wrong one.
    pid_t gone = ::fork();
    // The child leaves at once through _exit, so it runs none of the exit handlers it shares with
    // the test program.
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    int status = 0;
    // Waiting reaps the child. Until then it would remain as a zombie that still has its entry
    // under /proc, and the pid would not be gone.
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    // The stale name is dropped here too, although there is no new one to put in its place.
    EXPECT_EQ(installer_environment(environment, gone), (std::vector<std::string>{home, display}));
}

// The commands over the real facility: what a user of the updates panel gets.
class UpdateFlowTest : public UpdaterTest {
protected:
    void SetUp() override {
        // Comes first because the state below builds on it: settings(), which the factory calls,
        // needs the server and the folders.
        UpdaterTest::SetUp();
        shell_.register_state(std::make_shared<core::Companion>());
        gate_ = &shell_.register_state(std::make_shared<core::UpdateGate>());
        // Every check asks the facility again.
        gate_->now = [this] { return support::monotonic_now() + std::chrono::minutes(++checks_); };
        shell_.use_runtime(runtime_);
        // The timeout comes from whoever asks for the updater and replaces the ten seconds of
        // settings(). A failed build is returned as it is, not thrown as updater() does.
        shell_.set_updater_factory([this](std::chrono::seconds timeout) {
            auto with = settings();
            with.timeout = timeout;
            return make_updater(std::move(with));
        });
    }

    // Sends a command and blocks until its reply arrives, for at most thirty seconds. A missing
    // answer throws, since there would be no value to return.
    testing::RecordedReply::Answer call(const std::string& command) {
        testing::RecordedReply reply;
        auto invocation = testing::make_invocation(command, json::object(), reply);
        EXPECT_TRUE(core::dispatch_command(shell_, invocation));
        if (!reply.wait(std::chrono::seconds(30))) {
            throw std::runtime_error(command + " did not answer");
        }
        return *reply.answer();
    }

    // The signature text is passed apart from the package, so a test can pair a package with one
    // that does not fit it.
    void publish(std::string package, std::string signature_text) {
        server_->route("GET", std::string(kPackagePath),
                       ScriptedResponse{.body = std::move(package)});
        serve_manifest(testing::update_manifest("0.1.5", server_->url(kPackagePath),
                                                std::move(signature_text), "Faster imports"));
    }

    core::UpdateGate* gate_ = nullptr;
    // Grows with each reading of the gate's clock: the first is one minute ahead of real time, the
    // second two, so readings lie at least a minute apart.
    std::atomic<int> checks_{0};
    // As the last member of the derived class it is destroyed first, while the base fixture's
    // shell and server still exist.
    support::Runtime runtime_{1, 2};
};

TEST_F(UpdateFlowTest, AVerifiedPackageStartsTheInstallerAndTheProgramEnds) {
    const std::string package = installer_script();
    // Both accepted signing forms go through the whole flow: over a hash of the package, and over
    // the package itself under the letters "Ed".
    const struct {
        const char* name;
        TestSigningKey::Signing signing;
    } cases[] = {
        {"prehashed", {.trusted_comment = std::string(kGoodComment)}},
        {"plain",
         {.trusted_comment = std::string(kGoodComment), .prehash = false, .algorithm = "Ed"}},
    };
    for (const auto& c : cases) {
        // Without this the second case could be satisfied by the marker file of the first.
        std::filesystem::remove(marker_);
        publish(package, testing::base64_of(key_.signature_file(package, c.signing)));
        auto checked = call("check_update");
        ASSERT_EQ(checked.kind, shell::Reply::Kind::value) << c.name << ": " << checked;
        EXPECT_EQ(json::parse(checked.text),
                  (json{{"version", "0.1.5"}, {"notes", "Faster imports"}}));

        auto installed = call("install_update");
        ASSERT_EQ(installed.kind, shell::Reply::Kind::value) << c.name << ": " << installed;
        // Waits for six lines and not for the file alone, because the shell creates the file
        // before printf writes to it. They are the script's path, four arguments and the replaced
        // program.
        ASSERT_TRUE(eventually([&] { return read_lines(marker_).size() == 6; })) << c.name;
        const auto argv = read_lines(marker_);
        // The package lies in a folder of its own below updates, so two steps up from its path
        // lead there.
        EXPECT_EQ(std::filesystem::path(argv[0]).parent_path().parent_path(), folder_ / "updates")
            << c.name;
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end() - 1),
                  (std::vector<std::string>{"--passive", "--replace", std::to_string(::getpid()),
                                            "--relaunch"}))
            << c.name;
        EXPECT_EQ(argv.back(), std::filesystem::read_symlink("/proc/self/exe").string())
            << c.name << ": the environment names the replaced program";
        struct stat folder {};
        ASSERT_EQ(::stat(std::filesystem::path(argv[0]).parent_path().c_str(), &folder), 0);
        // The mask removes the file type bits. What remains must let the owner in and nobody else.
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << c.name << ": the package's folder";
        EXPECT_EQ(read_text(argv[0]), package) << c.name;
        EXPECT_EQ(shell_.exit_code(), 0) << c.name;
    }
    const auto requests = server_->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path(), kPackagePath);
    EXPECT_EQ(requests.back().header("accept"), "application/octet-stream");
}

TEST_F(UpdateFlowTest, ARefusedSignatureOrDownloadRunsNothing) {
    const std::string package = installer_script();
    std::string flipped = package;
    // Changes one bit in the middle and keeps the length, so the signature is genuine but belongs
    // to other bytes.
    flipped[flipped.size() / 2] ^= 0x01;
    const std::string good_file =
        key_.signature_file(package, {.trusted_comment = std::string(kGoodComment)});
    std::string tampered = good_file;
    // Both texts are 13 characters long, so only the version digit changes. The package signature
    // still fits; it is the global signature that covers this comment.
    tampered.replace(tampered.find("version:0.1.5"), 13, "version:0.1.6");
    TestSigningKey other;
    // A different key under the id of the expected one, which shows that a matching id is not
    // enough.
    TestSigningKey same_id(key_.key_id());
    auto signed_by = [&](const TestSigningKey& signer, TestSigningKey::Signing signing) {
        return testing::base64_of(signer.signature_file(package, signing));
    };
    const std::string comment(kGoodComment);
    const struct {
        const char* name;
        std::string served;
        std::string signature;
        ScriptedResponse response{};
    } cases[] = {
        {"one flipped byte", flipped, testing::base64_of(good_file)},
        {"another key", package, signed_by(other, {.trusted_comment = comment})},
        {"another key with the same id", package, signed_by(same_id, {.trusted_comment = comment})},
        {"a tampered trusted comment", package, testing::base64_of(tampered)},
        {"an old package signed for its own version", package,
         signed_by(key_, {.trusted_comment = "version:0.1.3 platform:linux-x86_64"})},
        {"a package signed for another platform", package,
         signed_by(key_, {.trusted_comment = "version:0.1.5 platform:windows-x86_64"})},
        {"the plain algorithm named over a prehashed signature", package,
         signed_by(key_, {.trusted_comment = comment, .prehash = true, .algorithm = "Ed"})},
        {"a status outside 200-299", package, testing::base64_of(good_file),
         ScriptedResponse{.status = 404}},
        {"a stated length over 512 MiB", package, testing::base64_of(good_file),
         ScriptedResponse{.body = package, .declared_length = 512ull * 1024 * 1024 + 1}},
    };
    for (const auto& c : cases) {
        publish(c.served, c.signature);
        // publish has already set up an ordinary answer; cases that bring their own status or
        // length replace it. The length case states 512 MiB and one byte but sends the small
        // script, so the stated number is what gets it refused.
        if (c.response.status != 200 || c.response.declared_length) {
            server_->route("GET", std::string(kPackagePath), c.response);
        }
        // The check succeeds in these cases, because the signature is well formed. The refusal has
        // to come from the install.
        ASSERT_EQ(call("check_update").kind, shell::Reply::Kind::value) << c.name;
        auto installed = call("install_update");
        EXPECT_EQ(installed.kind, shell::Reply::Kind::sentence) << c.name;
        EXPECT_EQ(installed.text, "The update could not be downloaded or verified. Try again.")
            << c.name;
        EXPECT_EQ(left_in_downloads(), 0u) << c.name;
    }
    // The installer is only ever started after a verified download.
    EXPECT_FALSE(std::filesystem::exists(marker_)) << "no installer ran";
    // No exit code means that the program was not told to end, so a refused update leaves it
    // running.
    EXPECT_FALSE(shell_.exit_code());
}

TEST_F(UpdateFlowTest, AMalformedSignatureIsNeverOfferedAndNothingIsFetched) {
    const std::string package = installer_script();
    const std::string good_file =
        key_.signature_file(package, {.trusted_comment = std::string(kGoodComment)});
    for (const auto& c : malformed_signatures(good_file, key_.public_key())) {
        publish(package, c.text);
        auto checked = call("check_update");
        EXPECT_EQ(checked.kind, shell::Reply::Kind::sentence) << c.name << ": " << checked;
        EXPECT_EQ(checked.text, "Could not check for updates. Try again later.") << c.name;
        // The failed check leaves no offer behind, so the install is turned away before it asks
        // for a package.
        auto installed = call("install_update");
        EXPECT_EQ(installed.text, "Check for updates first") << c.name;
    }
    // Looks at the requests of the whole loop, so a single package download in one of the cases
    // would show.
    for (const auto& request : server_->requests()) {
        EXPECT_EQ(request.path(), kManifestPath) << "only the manifest was asked for";
    }
    EXPECT_EQ(left_in_downloads(), 0u);
    EXPECT_FALSE(std::filesystem::exists(marker_)) << "no installer ran";
}

}  // namespace
}  // namespace corvantis::shell::updater
