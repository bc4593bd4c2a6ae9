// A fake League client to run by hand or from functional tests:
//
//   fake_league_client --folder DIR [--script FILE] [--password TEXT]
//                      [--root-cert PEM --root-key PEM] [--name LeagueClientUx.exe]
//                      [--wine PREFIX | --wine-home HOME] [--certificate-names rclient,...]
//
// It copies itself to DIR/<name> and runs that copy, so the process list shows the client's
// executable name. With --wine or --wine-home it runs as Wine runs the client instead (see
// fake_wine.hpp): DIR lies in the prefix's drive_c, WINEPREFIX=PREFIX is in the environment
// with --wine, and with --wine-home the prefix is Wine's default, HOME/.wine, with HOME set
// and no WINEPREFIX. The lockfile then names a Windows process id. The copy serves HTTPS on
// 127.0.0.1 (certificate for "rclient" only unless --certificate-names says otherwise, like the
// real one not naming 127.0.0.1), writes DIR/lockfile, DIR/root.pem (the root its certificate
// chains to: a fresh one, or --root-cert when given with its key) and appends each scripted request
// to DIR/requests.jsonl. It prints "port N" once ready and serves until SIGTERM or SIGINT, then
// removes the lockfile and writes every request to DIR/requests.json.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fake_authority.hpp"
#include "fake_league_script.hpp"
#include "fake_wine.hpp"
#include "support/https_test_server.hpp"
#include "support/test_certificates.hpp"

namespace fs = std::filesystem;
using namespace corvantis;

namespace {

struct Options {
    fs::path folder;
    std::optional<fs::path> script;
    std::string password = "fAkE-PassW0rd_";
    std::optional<fs::path> root_cert;
    std::optional<fs::path> root_key;
    std::string name = "LeagueClientUx.exe";
    std::optional<fakes::WineRun> wine;
    std::vector<std::string> certificate_names = {"rclient"};
};

int usage(const char* why) {
    std::cerr << "fake_league_client: " << why
              << "\nusage: fake_league_client --folder DIR [--script FILE] [--password TEXT] "
                 "[--root-cert PEM --root-key PEM] [--name FILE] [--wine PREFIX | --wine-home "
                 "HOME] [--certificate-names LIST]\n";
    return 2;
}

std::optional<Options> parse(const std::vector<std::string>& arguments) {
    Options options;
    std::map<std::string, std::string> values;
    for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
        values[arguments[i]] = arguments[i + 1];
    }
    if (arguments.size() % 2 == 0 || !values.contains("--folder") ||
        (values.contains("--wine") && values.contains("--wine-home"))) {
        return std::nullopt;
    }
    for (const auto& [flag, value] : values) {
        if (flag == "--folder") {
            options.folder = fs::absolute(value);
        } else if (flag == "--script") {
            options.script = fs::absolute(value);
        } else if (flag == "--password") {
            options.password = value;
        } else if (flag == "--root-cert") {
            options.root_cert = fs::absolute(value);
        } else if (flag == "--root-key") {
            options.root_key = fs::absolute(value);
        } else if (flag == "--name") {
            options.name = value;
        } else if (flag == "--wine") {
            options.wine = fakes::WineRun{fs::absolute(value), true};
        } else if (flag == "--wine-home") {
            options.wine = fakes::WineRun{fs::absolute(value) / ".wine", false};
        } else if (flag == "--certificate-names") {
            options.certificate_names = fakes::split_names(value);
        } else {
            return std::nullopt;
        }
    }
    if (options.root_cert.has_value() != options.root_key.has_value()) {
        return std::nullopt;
    }
    if (options.wine) {
        const auto inside = options.folder.lexically_relative(options.wine->prefix / "drive_c");
        if (inside.empty() || *inside.begin() == "..") {
            return std::nullopt;
        }
    }
    return options;
}

void write_atomically(const fs::path& path, const std::string& content) {
    const auto temporary = path.string() + ".tmp";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << content;
    fs::rename(temporary, path);
}

// Runs a copy of this program named like the client from the folder; returns only on failure.
int become_client(const Options& options, char** argv) {
    fs::create_directories(options.folder);
    const auto copy = options.folder / options.name;
    fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all);
    std::string name = options.name;
    argv[0] = name.data();
    ::execv(copy.c_str(), argv);
    std::perror("fake_league_client: exec");
    return 1;
}

// True in the copy that serves, false in the program that was started.
bool is_running_copy(const Options& options) {
    if (options.wine) {
        return fakes::is_wine_copy(options.wine->prefix);
    }
    return fs::read_symlink("/proc/self/exe").filename() == options.name;
}

int serve(const Options& options) {
    const std::vector<std::string>& names = options.certificate_names;
    std::optional<testing::TestAuthority> fresh;
    testing::HttpsTestServerOptions server_options;
    std::string root_pem;
    if (options.root_cert) {
        server_options.certificate =
            fakes::issue_from_files(*options.root_cert, *options.root_key, names);
        std::ifstream file(*options.root_cert, std::ios::binary);
        root_pem.assign(std::istreambuf_iterator<char>(file), {});
    } else {
        fresh.emplace("Fake League Root");
        server_options.certificate = fresh->issue_server_certificate(names);
        root_pem = fresh->root_pem();
    }
    testing::HttpsTestServer server(std::move(server_options));

    std::unique_ptr<fakes::ScriptedRoutes> routes;
    if (options.script) {
        routes = std::make_unique<fakes::ScriptedRoutes>(server, *options.script,
                                                         options.folder / "requests.jsonl");
    }
    if (options.wine) {
        fakes::act_as_wine_client(options.wine->prefix, options.name);
    }
    const std::uint32_t pid =
        options.wine ? fakes::windows_pid() : static_cast<std::uint32_t>(::getpid());
    write_atomically(options.folder / "root.pem", root_pem);
    write_atomically(options.folder / "lockfile", "LeagueClient:" + std::to_string(pid) + ":" +
                                                      std::to_string(server.port()) + ":" +
                                                      options.password + ":https");
    std::cout << "port " << server.port() << std::endl;

    testing::serve_until_terminated(server);

    std::error_code ignored;
    fs::remove(options.folder / "lockfile", ignored);
    nlohmann::json all = nlohmann::json::array();
    for (const auto& request : server.requests()) {
        all.push_back({{"method", request.method},
                       {"target", request.target},
                       {"authorization", request.header("Authorization").value_or("")},
                       {"body", request.body}});
    }
    write_atomically(options.folder / "requests.json",
                     all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fakes::be_companion_if_one(argc, argv);
    const auto arguments = fakes::without_trailing_empty(argc, argv);
    const auto options = parse(arguments);
    if (!options) {
        return usage("bad arguments");
    }
    try {
        if (!is_running_copy(*options)) {
            if (options->wine) {
                return fakes::exec_under_wine(*options->wine, options->folder / options->name,
                                              {arguments.begin() + 1, arguments.end()});
            }
            return become_client(*options, argv);
        }
        return serve(*options);
    } catch (const std::exception& error) {
        std::cerr << "fake_league_client: " << error.what() << "\n";
        return 1;
    }
}
