#include "shell/page_bridge.hpp"

#include <nlohmann/json.hpp>

namespace corvantis::shell {
namespace {

// Page scripts run after this one and could replace globals, so the bridge keeps its own
// copies of what it uses. The key stays inside the closure.
constexpr std::string_view script_template = R"JS((() => {
  "use strict";
  const key = @KEY@;
  const label = @LABEL@;
  const channel = window.webkit.messageHandlers[@CHANNEL@];
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const ErrorType = Error;
  const handlers = new Map();

  const invoke = (command, args) => {
    let text;
    try {
      text = stringify({ command: String(command), arguments: args === undefined ? {} : args, key });
    } catch (error) {
      return Promise.reject(new ErrorType("The arguments of " + String(command) + " cannot be sent"));
    }
    return post(text).then(
      (answer) => {
        const reply = parse(answer);
        if (reply.kind === "value") return reply.value;
        if (reply.kind === "sentence") throw reply.text;
        throw new ErrorType(reply.text);
      },
      (error) => {
        throw new ErrorType(String((error && error.message) || error));
      });
  };

  const listen = (event, handler) =>
    invoke("plugin:event|listen", { event }).then((id) => {
      handlers.set(id, { event, handler });
      return id;
    });

  const unlisten = (id) => {
    const entry = handlers.get(id);
    handlers.delete(id);
    return invoke("plugin:event|unlisten", { event: entry ? entry.event : null, id }).then(() => undefined);
  };

  const dispatch = (event, payloadText) => {
    let payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      return;
    }
    for (const entry of Array.from(handlers.values())) {
      if (entry.event !== event) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };

  Object.defineProperty(window, @DISPATCHER@, { value: dispatch });
  Object.defineProperty(window, "__CORVANTIS__", {
    value: Object.freeze({ invoke, listen, unlisten, window: Object.freeze({ label }) }),
    enumerable: true,
  });
})();
)JS";

void replace(std::string& text, std::string_view marker, const std::string& value) {
    auto at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view key, std::string_view label) {
    std::string script(script_template);
    replace(script, "@KEY@", nlohmann::json(std::string(key)).dump());
    replace(script, "@LABEL@", nlohmann::json(std::string(label)).dump());
    replace(script, "@CHANNEL@", nlohmann::json(std::string(bridge_channel)).dump());
    replace(script, "@DISPATCHER@", nlohmann::json(std::string(event_dispatcher)).dump());
    return script;
}

std::string reply_envelope(Reply::Kind kind, std::string_view text) {
    nlohmann::json envelope = nlohmann::json::object();
    switch (kind) {
        case Reply::Kind::value: {
            auto value = nlohmann::json::parse(text, nullptr, false);
            if (value.is_discarded()) {
                envelope["kind"] = "refusal";
                envelope["text"] = "The command answered with malformed data";
            } else {
                envelope["kind"] = "value";
                envelope["value"] = std::move(value);
            }
            break;
        }
        case Reply::Kind::sentence:
            envelope["kind"] = "sentence";
            envelope["text"] = std::string(text);
            break;
        case Reply::Kind::refusal:
            envelope["kind"] = "refusal";
            envelope["text"] = std::string(text);
            break;
    }
    return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvantis::shell
