// A fake of the maker's reference service to run by hand or from functional tests:
//
//   fake_maker_service --folder DIR [--packs DIR]
//
// Serves every <id>.json of the packs folder (the sample packs by default) as that champion's
// pack, with an entity tag made from its bytes, and answers 304 to a request that names it. It
// serves HTTPS on 127.0.0.1 with a certificate from a fresh root written to DIR/root.pem,
// prints "port N" once ready and serves until SIGTERM or SIGINT; then it writes every request
// to DIR/requests.json. SIGUSR1 starts an outage (every pack's requests are answered 500) and
// SIGUSR2 ends it; each switch is confirmed with "outage on" or "outage off" on stdout. Point
// corvantis_test_program at it with CORVANTIS_TEST_SERVICE_HOST=127.0.0.1:N and
// CORVANTIS_TEST_SERVICE_ROOT=DIR/root.pem.

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_service_files.hpp"
#include "support/fake_maker_service.hpp"
#include "support/test_certificates.hpp"

namespace fs = std::filesystem;
using namespace corvantis;

namespace {

std::string read_whole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Waits for the next outage switch, again and again until `signals` is cancelled.
void follow_outages(asio::signal_set& signals, testing::FakeMakerService& service,
                    const std::vector<std::uint32_t>& champions) {
    signals.async_wait([&](std::error_code error, int signal) {
        if (error) {
            return;
        }
        for (auto id : champions) {
            if (signal == SIGUSR1) {
                service.script(id, testing::ScriptedResponse{.status = 500});
            } else {
                service.clear_script(id);
            }
        }
        std::cout << (signal == SIGUSR1 ? "outage on" : "outage off") << std::endl;
        follow_outages(signals, service, champions);
    });
}

int serve(const fs::path& folder, const fs::path& packs) {
    fs::create_directories(folder);
    testing::TestAuthority authority("Fake Maker Root");
    testing::FakeMakerService service(authority);
    std::vector<std::uint32_t> champions;
    for (const auto& entry : fs::directory_iterator(packs)) {
        const auto stem = entry.path().stem().string();
        std::uint32_t id = 0;
        auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
        if (entry.path().extension() != ".json" || error != std::errc() ||
            end != stem.data() + stem.size()) {
            continue;
        }
        std::string body = read_whole(entry.path());
        const std::string tag =
            "\"" + stem + "-" + std::to_string(std::hash<std::string>{}(body)) + "\"";
        service.set_pack(id, {std::move(body), tag});
        champions.push_back(id);
    }
    fakes::write_atomically(folder / "root.pem", authority.root_pem());

    // Every signal is caught before the port is printed, so a test never kills the fake with one.
    asio::io_context waiting;
    asio::signal_set outages(waiting, SIGUSR1, SIGUSR2);
    asio::signal_set ending(waiting, SIGTERM, SIGINT);
    follow_outages(outages, service, champions);
    ending.async_wait([&](std::error_code, int) { outages.cancel(); });
    const auto port = service.host().substr(service.host().rfind(':') + 1);
    std::cout << "port " << port << std::endl;
    waiting.run();
    service.stop();

    fakes::write_request_log(folder / "requests.json", service.requests(),
                             {{"ifNoneMatch", "If-None-Match"}});
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder;
    fs::path packs = testing::reference_fixture_folder();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--folder") {
            folder = fs::absolute(argv[i + 1]);
        } else if (flag == "--packs") {
            packs = fs::absolute(argv[i + 1]);
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty() || argc % 2 == 0) {
        std::cerr << "usage: fake_maker_service --folder DIR [--packs DIR]\n";
        return 2;
    }
    try {
        return serve(folder, packs);
    } catch (const std::exception& error) {
        std::cerr << "fake_maker_service: " << error.what() << "\n";
        return 1;
    }
}
