# The reference commands of the real program against a fake maker service over HTTPS: a fetch
# answers the service's pack with its tag, a page stores it in the XDG cache folder and reads it
# back, a second fetch within 30 s is answered from memory, and once the memory has aged the
# stored tag goes back as If-None-Match and the 304 answers the stored copy. Runs corvantis_test_program, the real program whose
# setup points the reference store at the fake (tests/functional/fake_service_setup.cpp).
source "$(dirname "$0")/lib.sh"

program=$build_dir/tests/functional/corvantis_test_program
maker_pid=
stop_fake() { kill "$maker_pid" 2>/dev/null || true; wait "$maker_pid" 2>/dev/null || true; }
at_exit stop_fake
start_maker_service
cache_file=$XDG_CACHE_HOME/com.corvantis.companion/references-v1/51.json

start_window_manager
start_program "$program"
wait_for_windows

# Champion 51: the pages' own reference loading asks for the default champion, 222.
expect_page "a fetch answers the service's pack and tag" "$main_page" "
  window.__CORVANTIS__.invoke('refresh_reference', {championId: 51, useCache: true})
    .then((r) => ({champion: r.data.championId, schema: r.data.schemaVersion,
                   tagged: /^\"51-[0-9]+\"$/.test(r.etag)}))" \
  '{"ok":{"champion":51,"schema":1,"tagged":true}}'

expect_page "the page stores the pack and reads it back" "$main_page" "
  (async () => {
    const bridge = window.__CORVANTIS__;
    const fetched = await bridge.invoke('refresh_reference', {championId: 51, useCache: false});
    const stored = await bridge.invoke('cache_reference', {championId: 51, reference: fetched});
    const read = await bridge.invoke('cached_reference', {championId: 51});
    const wrong = await bridge.invoke('cache_reference', {championId: 222, reference: fetched})
      .catch((e) => e);
    return {stored, same: same(read, fetched), wrong};
  })()" \
  '{"ok":{"stored":null,"same":true,"wrong":"Mismatched reference"}}'
file_starts_with "$cache_file" '{"data":{' || fail "no cache file at $cache_file"
echo "ok: the cache file is in the XDG cache folder"

# Once the memory has aged, the stored tag goes back to the service, which answers 304: the
# answer is the stored copy.
sleep 31
expect_page "an aged entry is revalidated with the stored tag" "$main_page" "
  (async () => {
    const bridge = window.__CORVANTIS__;
    const stored = await bridge.invoke('cached_reference', {championId: 51});
    const revalidated = await bridge.invoke('refresh_reference', {championId: 51, useCache: true});
    return same(revalidated, stored);
  })()" '{"ok":true}'

stop_fake
python3 - "$work/maker/requests.json" <<'PY' || fail "the service saw other requests than expected"
import json, sys
requests = [r for r in json.load(open(sys.argv[1])) if r["target"].endswith("championId=51")]
# The first two fetches ran within 30 s: one request for both, without a tag since nothing was
# stored yet; the third sent the stored tag.
assert len(requests) == 2, requests
assert requests[0]["ifNoneMatch"] == "", requests
assert requests[1]["ifNoneMatch"].startswith('"51-'), requests
PY
echo "ok: the service saw one request for the first two fetches and the tag on the third"
