/*
 * Builds the script that gives a page its bridge object, and the JSON answers which that script
 * unpacks. In the page, invoke posts a command as text together with the key, and the answer's
 * kind decides the outcome: a value resolves the promise, a sentence rejects it with the bare
 * text, and any other kind rejects it with an Error. The kinds written by the envelope function
 * and those tested in the script must therefore stay in step.
 */
#include "shell/page_bridge.hpp"

#include <nlohmann/json.hpp>

#include "support/json_writer.hpp"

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

// Replaces the first occurrence only, which is enough as each marker stands once in the template.
// A marker that isn't found leaves the text unchanged.
void replace(std::string& text, std::string_view marker, const std::string& value) {
    auto at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view key, std::string_view label) {
    std::string script(script_template);
    // The dump brings its own quotes and escapes, so the markers stand unquoted in the template:
    // a"b becomes "a\"b", a complete string literal.
    replace(script, "@KEY@", nlohmann::json(std::string(key)).dump());
    replace(script, "@LABEL@", nlohmann::json(std::string(label)).dump());
    replace(script, "@CHANNEL@", nlohmann::json(std::string(bridge_channel)).dump());
    replace(script, "@DISPATCHER@", nlohmann::json(std::string(event_dispatcher)).dump());
    return script;
}

std::string reply_envelope(Reply::Kind kind, std::string_view text) {
    // A value is passed through as the core wrote it: re-parsing it here would reorder the
    // members of objects such as the snapshot.
    std::string envelope;
    // The longest wrapper, a sentence's, takes 29 characters with its quotes and closing brace, so
    // the buffer grows only when escaping lengthens the text.
    envelope.reserve(text.size() + 32);
    // The value is pasted in unquoted, so it must be valid JSON by itself; otherwise the page
    // could not parse the envelope around it.
    if (kind == Reply::Kind::value && nlohmann::json::accept(text)) {
        envelope.append(R"({"kind":"value","value":)").append(text).push_back('}');
        return envelope;
    }
    // A malformed value falls through to the refusal form with a fixed text, so the page's promise
    // still settles, with an Error.
    const bool malformed_value = kind == Reply::Kind::value;
    envelope.append(kind == Reply::Kind::sentence ? R"({"kind":"sentence","text":)"
                                                  : R"({"kind":"refusal","text":)");
    support::append_json_string(
        envelope, malformed_value ? "The command answered with malformed data" : text);
    envelope.push_back('}');
    return envelope;
}

}  // namespace corvantis::shell
