// A fake of the maker's update service to run by hand or from functional tests:
//
//   fake_update_service --folder DIR [--version V]
//
// Serves GET /companion/latest.json, a manifest offering version V (0.1.5 by default) for
// linux-x86_64, and GET /packages/installer, the package it names, slowly enough that a page
// can show the download's progress. The package is signed with a key made for this run; its
// public half, in the form the build setting holds, goes to DIR/public-key and the service's
// HTTPS root to DIR/root.pem. It prints "port N" once ready and serves until SIGTERM or SIGINT;
// then it writes every request to DIR/requests.json.
//
// What it hands out is read from DIR/scenario at every request: "tampered" serves a package
// whose bytes differ from the signed ones, "foreign-key" signs the manifest's signature with
// another key; anything else (or no file) serves the signed package. While DIR/hold exists a
// package download stops after its first piece, so a test can look at the progress shown.
//
// The package is a small installer that keeps the installer contract inside DIR: run as
// `installer --passive --replace PID --relaunch` it logs its arguments to DIR/installer.log,
// waits until PID has ended, replaces DIR/installed/program with version V's, starts that (which
// logs its start) and removes its own folder.
//
// Point corvantis_test_program at it with CORVANTIS_TEST_UPDATE_HOST=127.0.0.1:N,
// CORVANTIS_TEST_UPDATE_KEY=DIR/public-key and CORVANTIS_TEST_UPDATE_ROOT=DIR/root.pem.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "fake_service_files.hpp"
#include "support/fake_update_service.hpp"
#include "support/https_test_server.hpp"
#include "support/test_certificates.hpp"

namespace fs = std::filesystem;
using namespace corvantis;

namespace {

// 48 pieces of 4 KiB every 20 ms: about a second for the package, unless it is held.
constexpr std::size_t piece_bytes = 4096;
constexpr std::chrono::milliseconds piece_interval{20};
constexpr std::size_t package_bytes = 48 * piece_bytes;

std::string scenario_in(const fs::path& folder) {
    std::ifstream file(folder / "scenario");
    std::string word;
    file >> word;
    return word;
}

// Single quotes around a path for the installer's shell.
std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string()) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// The package: a shell script that keeps the installer contract inside the service's folder.
constexpr std::string_view installer_template = R"sh(#!/bin/sh
# The fake update service's installer for version @VERSION@.
log=@LOG@
installed=@INSTALLED@
echo "arguments $*" >>"$log"
if [ "$#" -ne 4 ] || [ "$1" != --passive ] || [ "$2" != --replace ] || [ "$4" != --relaunch ]; then
  echo refused >>"$log"
  exit 2
fi
while kill -0 "$3" 2>/dev/null; do sleep 0.1; done
echo "process $3 ended" >>"$log"
mkdir -p "$installed"
cat >"$installed/program.new" <<END
#!/bin/sh
echo "started version @VERSION@" >>"$log"
END
chmod 0755 "$installed/program.new"
mv "$installed/program.new" "$installed/program"
echo replaced >>"$log"
"$installed/program"
rm -rf "$(dirname "$0")"
echo done >>"$log"
exit 0
)sh";

void replace_all(std::string& text, std::string_view mark, const std::string& value) {
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
}

std::string installer_script(const fs::path& folder, const std::string& version) {
    std::string script(installer_template);
    replace_all(script, "@VERSION@", version);
    replace_all(script, "@LOG@", quoted(folder / "installer.log"));
    replace_all(script, "@INSTALLED@", quoted(folder / "installed"));
    // A comment of filler after `exit` brings the package to its size.
    script += "#";
    script.resize(package_bytes - 1, 'x');
    return script + "\n";
}

int serve(const fs::path& folder, const std::string& version) {
    fs::create_directories(folder);
    testing::TestAuthority authority("Fake Update Root");
    testing::HttpsTestServerOptions options;
    options.certificate = authority.issue_server_certificate({"127.0.0.1"});
    testing::HttpsTestServer server(std::move(options));
    const testing::TestSigningKey key;
    const testing::TestSigningKey foreign(key.key_id());

    const std::string package = installer_script(folder, version);
    std::string tampered = package;
    tampered[tampered.size() / 2] = 'y';
    const testing::TestSigningKey::Signing signing{
        .trusted_comment = "timestamp:1765000000 version:" + version + " platform:linux-x86_64"};
    const std::string signature = testing::base64_of(key.signature_file(package, signing));
    const std::string foreign_signature =
        testing::base64_of(foreign.signature_file(package, signing));
    const std::string url = server.url("/packages/installer");

    server.route("GET", "/companion/latest.json", [&](const testing::RecordedRequest&) {
        const bool foreign_key = scenario_in(folder) == "foreign-key";
        return testing::ScriptedResponse{
            .headers = {{"Content-Type", "application/json"}},
            .body =
                testing::update_manifest(version, url, foreign_key ? foreign_signature : signature,
                                         "Faster champion select.\nA clearer overlay."),
        };
    });
    server.route("GET", "/packages/installer", [&](const testing::RecordedRequest&) {
        return testing::ScriptedResponse{
            .headers = {{"Content-Type", "application/octet-stream"}},
            .body = scenario_in(folder) == "tampered" ? tampered : package,
            .trickle_interval = piece_interval,
            .trickle_bytes = piece_bytes,
            .hold_body = [&folder] { return fs::exists(folder / "hold"); },
        };
    });

    fakes::write_atomically(folder / "root.pem", authority.root_pem());
    fakes::write_atomically(folder / "public-key", key.public_key() + "\n");
    std::cout << "port " << server.port() << std::endl;

    testing::serve_until_terminated(server);

    fakes::write_request_log(folder / "requests.json", server.requests(), {{"accept", "Accept"}});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    std::string version = "0.1.5";
    bool understood = argc % 2 == 1;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--folder") {
            folder = fs::absolute(argv[i + 1]);
        } else if (flag == "--version") {
            version = argv[i + 1];
        } else {
            understood = false;
        }
    }
    if (!understood || folder.empty()) {
        std::cerr << "usage: fake_update_service --folder DIR [--version V]\n";
        return 2;
    }
    try {
        return serve(folder, version);
    } catch (const std::exception& error) {
        std::cerr << "fake_update_service: " << error.what() << "\n";
        return 1;
    }
}
