#pragma once

// One running instance per user: the first launch owns a Unix socket in the abstract
// namespace; a later launch connects, hands over its arguments and working directory, and
// leaves. Both sides accept only a peer of the same user, since abstract names carry no
// file permissions.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "shell/launch_message.hpp"
#include "support/result.hpp"

namespace corvantis::shell::gtk {

// The running instance took the launch.
struct HandedOver {};

class SingleInstance {
public:
    // `name` is the socket's abstract name (no leading NUL). Answers the owner, or HandedOver
    // once the running instance acknowledged `launch`.
    static Result<std::variant<std::unique_ptr<SingleInstance>, HandedOver>> claim(
        const std::string& name, const Launch& launch);

    // The name for an application identifier and the current user.
    static std::string name_for(const std::string& identifier);

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Starts taking launches; `on_launch` runs on the listener thread, once per launch.
    Status start(std::function<void(Launch)> on_launch);

private:
    SingleInstance(int listener, int wake);
    void listen_loop();
    void take_one();

    int listener_ = -1;
    int wake_ = -1;
    std::function<void(Launch)> on_launch_;
    std::thread thread_;
};

}  // namespace corvantis::shell::gtk
