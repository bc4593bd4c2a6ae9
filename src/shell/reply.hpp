#pragma once

#include <functional>
#include <string>
#include <utility>

namespace corvantis::shell {

// The one answer to a page's command. Move-only; the first answer wins and later ones are
// dropped, and a reply dropped unanswered refuses the call, so a page never waits forever.
// The sink may be called from any thread; the shell carries the answer to the page.
class Reply {
public:
    enum class Kind {
        value,     // JSON text: the command's result
        sentence,  // the core's user-facing sentence: the page rejects with this string
        refusal,   // the shell's own refusal: the page rejects with an Error
    };
    using Sink = std::function<void(Kind, std::string)>;

    Reply() = default;
    explicit Reply(Sink sink) : sink_(std::move(sink)) {}
    Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            abandon();
            sink_ = std::exchange(other.sink_, nullptr);
        }
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { abandon(); }

    void resolve(std::string json_text) { send(Kind::value, std::move(json_text)); }
    void reject(std::string sentence) { send(Kind::sentence, std::move(sentence)); }
    void refuse(std::string shell_message) { send(Kind::refusal, std::move(shell_message)); }
    bool answered() const { return !sink_; }

private:
    void send(Kind kind, std::string text) {
        if (auto sink = std::exchange(sink_, nullptr)) {
            sink(kind, std::move(text));
        }
    }
    void abandon() { send(Kind::refusal, "The command ended without an answer"); }

    Sink sink_;
};

}  // namespace corvantis::shell
