// A fake of the game's live client data to run by hand, from functional tests and benchmarks:
//
//   fake_live_game [--port N] [--root-cert PEM --root-key PEM] [--loading-ms N] [--end-ms N]
//                  [--certificate-names rclient,...]
//
// It serves HTTPS on 127.0.0.1 (certificate for "rclient" unless --certificate-names says
// otherwise, issued by the given root or by a fresh one), answers 404 while the match loads, then
// plays a match whose figures move every second, and answers 404 again after --end-ms when given.
// It prints "port N" once ready and serves until SIGTERM or SIGINT.

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "fake_authority.hpp"
#include "support/fake_live_game.hpp"
#include "support/https_test_server.hpp"
#include "support/test_certificates.hpp"

using namespace corvantis;
using namespace std::chrono_literals;

namespace {

int usage() {
    std::cerr << "usage: fake_live_game [--port N] [--root-cert PEM --root-key PEM] "
                 "[--loading-ms N] [--end-ms N] [--certificate-names LIST]\n";
    return 2;
}

testing::LiveMatch at(std::chrono::seconds elapsed) {
    const auto s = static_cast<std::uint32_t>(elapsed.count());
    testing::LiveMatch match;
    match.gameTime = 60.0 + s;
    match.level = 1 + s / 60;
    match.cs = s / 4;
    match.kills = s / 90;
    match.gold = 500.0 + 3.5 * s;
    match.vision = 0.25 * (s / 10);
    match.health = 600.0 - (s % 30) * 5;
    return match;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> values;
    if (argc % 2 == 0) {
        return usage();
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        values[argv[i]] = argv[i + 1];
    }
    for (const auto& [flag, value] : values) {
        if (flag != "--port" && flag != "--root-cert" && flag != "--root-key" &&
            flag != "--loading-ms" && flag != "--end-ms" && flag != "--certificate-names") {
            return usage();
        }
    }
    if (values.contains("--root-cert") != values.contains("--root-key")) {
        return usage();
    }
    std::vector<std::string> names = {"rclient"};
    if (values.contains("--certificate-names")) {
        names.clear();
        std::stringstream list(values["--certificate-names"]);
        for (std::string name; std::getline(list, name, ',');) {
            names.push_back(name);
        }
    }
    std::optional<testing::TestAuthority> fresh;
    testing::HttpsTestServerOptions options;
    if (values.contains("--root-cert")) {
        options.certificate =
            fakes::issue_from_files(values["--root-cert"], values["--root-key"], names);
    } else {
        fresh.emplace("Fake Live Game Root");
        options.certificate = fresh->issue_server_certificate(names);
    }
    if (values.contains("--port")) {
        options.port = static_cast<std::uint16_t>(std::stoul(values["--port"]));
    }
    const auto loading = std::chrono::milliseconds(
        std::stol(values.contains("--loading-ms") ? values["--loading-ms"] : "2000"));
    std::optional<std::chrono::milliseconds> end;
    if (values.contains("--end-ms")) {
        end = std::chrono::milliseconds(std::stol(values["--end-ms"]));
    }

    testing::HttpsTestServer server(std::move(options));
    testing::FakeLiveGame game(server);
    game.play(std::nullopt);
    std::cout << "port " << server.port() << std::endl;

    const auto started = std::chrono::steady_clock::now();
    std::jthread match([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            if (elapsed < loading || (end && elapsed >= *end)) {
                game.play(std::nullopt);
            } else {
                game.play(at(std::chrono::duration_cast<std::chrono::seconds>(elapsed - loading)));
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    testing::serve_until_terminated(server);
    return 0;
}
