/*
 * Runs two roles of the single-instance protocol inside one test process. The first claim on a
 * name yields an owner, which receives launches through a callback once start is called, and a
 * later claim on that name hands its launch over instead. Received carries launches from the
 * callback to the waiting test. Further tests send raw bytes over a socket, pass an oversized
 * launch, and check that the name is released with its owner.
 */
#include "shell/gtk/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace corvantis::shell::gtk {
namespace {

// The process id and a random number keep parallel runs from claiming each other's names. The
// result is short enough for a socket address.
std::string unique_name() {
    std::random_device random;
    return "corvantis-test." + std::to_string(::getpid()) + "." + std::to_string(random());
}

// Launches received by the owner, waited for with a generous guard against hangs.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Launch> launches;

    void add(Launch launch) {
        // The callback may run on another thread than the test, so the list changes only under the
        // lock.
        std::lock_guard lock(mutex);
        launches.push_back(std::move(launch));
        arrived.notify_all();
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        // The condition is tested before waiting, so a launch that arrived earlier is not missed.
        // After 20 seconds the result is false and the test fails without hanging.
        return arrived.wait_for(lock, std::chrono::seconds(20),
                                [&] { return launches.size() >= count; });
    }
};

// Returns null after recording a failure, so callers check the result before using it.
std::unique_ptr<SingleInstance> own(const std::string& name) {
    // The empty launch is never looked at here, since a claim that wins the name has nobody to
    // hand it to.
    auto claimed = SingleInstance::claim(name, {});
    EXPECT_TRUE(claimed.has_value()) << (claimed ? "" : claimed.error());
    if (!claimed)
        return nullptr;
    auto* owner = std::get_if<std::unique_ptr<SingleInstance>>(&*claimed);
    EXPECT_NE(owner, nullptr) << "the first claim should own the name";
    return owner ? std::move(*owner) : nullptr;
}

TEST(SingleInstance, ASecondLaunchIsHandedToTheFirstWithItsArgumentsAndFolder) {
    auto name = unique_name();
    auto owner = own(name);
    ASSERT_TRUE(owner);
    Received received;
    ASSERT_TRUE(owner->start([&](Launch launch) { received.add(std::move(launch)); }));

    Launch second{{"Corvantis", "--extra"}, "/tmp"};
    auto claimed = SingleInstance::claim(name, second);
    ASSERT_TRUE(claimed.has_value()) << claimed.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*claimed));
    // The callback can run after claim has returned, so the list is read only once the launch is
    // there.
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.launches[0], second);
}

// A command line longer than one message still hands the launch over, only without it.
TEST(SingleInstance, ALaunchWithArgumentsPastTheLimitIsHandedOverWithoutThem) {
    auto name = unique_name();
    auto owner = own(name);
    ASSERT_TRUE(owner);
    Received received;
    ASSERT_TRUE(owner->start([&](Launch launch) { received.add(std::move(launch)); }));

    // 300 * 1024 is 307200 bytes in one argument. The short "Corvantis" is lost with it, because
    // arguments are dropped together and not one by one.
    Launch second{{"Corvantis", std::string(300 * 1024, 'a')}, "/tmp"};
    auto claimed = SingleInstance::claim(name, second);
    ASSERT_TRUE(claimed.has_value()) << claimed.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*claimed));
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.launches[0], (Launch{{}, "/tmp"}));
}

TEST(SingleInstance, GarbageFromAPeerIsDroppedAndLaterLaunchesStillArrive) {
    auto name = unique_name();
    auto owner = own(name);
    ASSERT_TRUE(owner);
    Received received;
    ASSERT_TRUE(owner->start([&](Launch launch) { received.add(std::move(launch)); }));

    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaving the first byte of the path zero selects Linux's abstract namespace, where the name
    // has no file on disk.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // In an abstract address each byte within the length belongs to the name, so the length must
    // stop after the last letter. Passing the whole structure would add trailing zeros and address
    // another socket.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The first four bytes claim a huge argument count, and the few that follow cannot hold it.
    const char garbage[] = "\xff\xff\xff\xffnot a launch";
    ASSERT_GT(::send(fd, garbage, sizeof(garbage), MSG_NOSIGNAL), 0);
    ::shutdown(fd, SHUT_WR);
    char ack = 0;
    // Zero means the owner closed the connection and a negative result an error; a positive one
    // would be an acknowledgement.
    EXPECT_LE(::recv(fd, &ack, 1, 0), 0) << "garbage must not be acknowledged";
    ::close(fd);

    auto claimed = SingleInstance::claim(name, {{"again"}, "/"});
    ASSERT_TRUE(claimed.has_value()) << claimed.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*claimed));
    ASSERT_TRUE(received.wait_for(1));
    // Exactly one entry shows that the garbage was not passed on as a launch of its own.
    ASSERT_EQ(received.launches.size(), 1u);
    EXPECT_EQ(received.launches[0].arguments, std::vector<std::string>{"again"});
}

TEST(SingleInstance, TheNameIsFreeAgainOnceTheOwnerIsGone) {
    // The inner block destroys the owner before the name is claimed again.
    auto name = unique_name();
    {
        auto owner = own(name);
        ASSERT_TRUE(owner);
    }
    auto again = own(name);
    EXPECT_TRUE(again);
}

TEST(SingleInstance, TheNameCarriesTheIdentifierAndTheUser) {
    // The user id in the name keeps instances of different users on one machine apart.
    auto name = SingleInstance::name_for("com.corvantis.companion");
    EXPECT_NE(name.find("com.corvantis.companion"), std::string::npos);
    EXPECT_NE(name.find(std::to_string(::getuid())), std::string::npos);
}

}  // namespace
}  // namespace corvantis::shell::gtk
