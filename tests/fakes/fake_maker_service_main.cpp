// A fake of the maker's reference service to run by hand or from functional tests:
//
//   fake_maker_service --folder DIR [--packs DIR]
//
// Serves every <id>.json of the packs folder (the sample packs by default) as that champion's
// pack, with an entity tag made from its bytes, and answers 304 to a request that names it. It
// serves HTTPS on 127.0.0.1 with a certificate from a fresh root written to DIR/root.pem,
// prints "port N" once ready and serves until SIGTERM or SIGINT; then it writes every request
// to DIR/requests.json. Point corvantis_test_program at it with
// CORVANTIS_TEST_SERVICE_HOST=127.0.0.1:N and CORVANTIS_TEST_SERVICE_ROOT=DIR/root.pem.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>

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

int serve(const fs::path& folder, const fs::path& packs) {
    fs::create_directories(folder);
    testing::TestAuthority authority("Fake Maker Root");
    testing::FakeMakerService service(authority);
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
    }
    fakes::write_atomically(folder / "root.pem", authority.root_pem());
    const auto port = service.host().substr(service.host().rfind(':') + 1);
    std::cout << "port " << port << std::endl;

    service.serve_until_terminated();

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
