import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { REFRESH_INTERVAL_MS, useReference, wantedChampion } from "../../src/reference/use-reference";
import { placeholderPack } from "../../src/reference/pack-schema";
import { CHAMPION_MISSING_MESSAGE, resolveReference } from "../../src/reference/resolve-reference";
import { initialState, type CompanionState } from "../../src/state/snapshot-schema";
import { deferred, FakeBridge } from "./fake-bridge";

const FIXTURES = join(__dirname, "../../../tests/fixtures/reference");
const packOf = (id: number) => JSON.parse(readFileSync(join(FIXTURES, `${id}.json`), "utf8"));
const withState = (extra: Partial<CompanionState> = {}): CompanionState => ({ ...initialState(), ...extra });
const inChampSelect = (championId: number): Partial<CompanionState> => ({
  client: { connected: true, phase: "ChampSelect", queueId: 420, selection: { championId, position: "BOTTOM", locked: false } },
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("wanted champion", () => {
  const held = { ...placeholderPack(222), champions: [{ id: 51, name: "Caitlyn", key: "Caitlyn", icon: null }] };
  it.each([
    { name: "the stored champion with nothing else", held: undefined, state: withState(), wanted: 222 },
    { name: "the selection while following and no pack is held", held: undefined, state: withState(inChampSelect(51)), wanted: 51 },
    { name: "the stored champion when the selection has none", held: undefined, state: withState(inChampSelect(0)), wanted: 222 },
    { name: "the stored champion while pinned", held: undefined, state: withState({ ...inChampSelect(51), referencePinned: true }), wanted: 222 },
    { name: "the stored champion in preview", held: undefined, state: withState({ ...inChampSelect(51), preview: true }), wanted: 222 },
    { name: "the champion the held pack resolves", held, state: withState(inChampSelect(51)), wanted: 51 },
    { name: "the stored champion when the held pack resolves none", held, state: withState(inChampSelect(64)), wanted: 222 },
  ])("$name", ({ held: pack, state, wanted }) => {
    expect(wantedChampion(pack, state)).toBe(wanted);
  });
});

describe("reference loading outside the shell", () => {
  it("fetches the pack from the page's own address and holds the checked copy", async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ ...packOf(222), extra: 1 }), { status: 200 }));
    vi.stubGlobal("fetch", fetch);
    const { result } = renderHook(() => useReference(withState()));
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current.pack?.championId).toBe(222));
    expect(result.current).toMatchObject({ loading: false, error: false, updating: false, championId: 222 });
    expect((result.current.pack as Record<string, unknown>).extra).toBeUndefined();
    const address = new URL(String((fetch.mock.calls[0] as unknown[])[0]));
    expect(address.origin).toBe(window.location.origin);
    expect(address.pathname + address.search).toBe("/api/companion/reference?championId=222");
  });

  it.each([
    { name: "a failed request", response: () => new Response("{}", { status: 404 }) },
    { name: "a pack of another champion", response: () => new Response(JSON.stringify(packOf(51)), { status: 200 }) },
    { name: "a pack that breaks a rule", response: () => new Response(JSON.stringify({ ...packOf(222), schemaVersion: 2 }), { status: 200 }) },
  ])("marks the champion failed on $name, and retry loads again", async ({ response }) => {
    const fetch = vi.fn(async () => response());
    vi.stubGlobal("fetch", fetch);
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(result.current.error).toBe(true));
    expect(result.current.pack).toBeUndefined();
    fetch.mockImplementation(async () => new Response(JSON.stringify(packOf(222)), { status: 200 }));
    act(() => result.current.retry());
    await waitFor(() => expect(result.current.pack?.championId).toBe(222));
    expect(result.current.error).toBe(false);
  });

  it("refreshes every fifteen minutes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fetch = vi.fn(async () => new Response(JSON.stringify(packOf(222)), { status: 200 }));
    vi.stubGlobal("fetch", fetch);
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(result.current.pack).toBeDefined());
    expect(fetch).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(REFRESH_INTERVAL_MS));
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
  });
});

describe("reference loading inside the shell", () => {
  it("accepts the cached copy, refreshes with the cache and stores the checked pack with its tag", async () => {
    const bridge = new FakeBridge()
      .on("cached_reference", () => ({ data: packOf(222), etag: "\"v1\"" }))
      .on("refresh_reference", () => ({ data: { ...packOf(222), extra: true }, etag: "\"v2\"" }))
      .on("cache_reference", () => null)
      .install();
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(bridge.commands("cache_reference")).toHaveLength(1));
    expect(bridge.commands("cached_reference")).toEqual([{ championId: 222 }]);
    expect(bridge.commands("refresh_reference")).toEqual([{ championId: 222, useCache: true }]);
    const stored = bridge.commands("cache_reference")[0] as { championId: number; reference: { data: Record<string, unknown>; etag: string } };
    expect(stored.championId).toBe(222);
    expect(stored.reference.etag).toBe("\"v2\"");
    expect(stored.reference.data.extra).toBeUndefined();
    await waitFor(() => expect(result.current.pack?.championId).toBe(222));
  });

  it("loads the cached copy, then refreshes and caches, in that order, again every fifteen minutes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const bridge = new FakeBridge()
      .on("cached_reference", () => ({ data: packOf(222), etag: null }))
      .on("refresh_reference", () => ({ data: packOf(222), etag: "\"v2\"" }))
      .on("cache_reference", () => null)
      .install();
    renderHook(() => useReference(withState()));
    await waitFor(() => expect(bridge.commands("cache_reference")).toHaveLength(1));
    expect(bridge.calls.map((c) => c.command)).toEqual(["cached_reference", "refresh_reference", "cache_reference"]);
    await act(async () => vi.advanceTimersByTime(REFRESH_INTERVAL_MS - 1000));
    expect(bridge.commands("refresh_reference")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1000));
    await waitFor(() => expect(bridge.commands("cache_reference")).toHaveLength(2));
    expect(bridge.calls.map((c) => c.command).slice(3)).toEqual(["refresh_reference", "cache_reference"]);
    expect(bridge.commands("refresh_reference")[1]).toEqual({ championId: 222, useCache: true });
  });

  it("keeps a held pack of the champion shown when a refresh fails", async () => {
    const refresh = deferred<unknown>();
    const bridge = new FakeBridge()
      .on("cached_reference", () => ({ data: packOf(222), etag: "\"v1\"" }))
      .on("refresh_reference", () => refresh.promise)
      .install();
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(result.current.pack?.championId).toBe(222));
    await waitFor(() => expect(bridge.commands("refresh_reference")).toHaveLength(1));
    await act(async () => refresh.reject("The reference service is unavailable"));
    // The failure is marked, but a pack of the wanted champion is held, so nothing is loading.
    await waitFor(() => expect(result.current.error).toBe(true));
    expect(result.current.pack?.championId).toBe(222);
    expect(result.current.loading).toBe(false);
  });

  it("retries from the cached copy after a failure, and a failing cache write changes nothing", async () => {
    let cached: unknown = null;
    let refreshed: unknown = null;
    const bridge = new FakeBridge()
      .on("cached_reference", () => cached)
      .on("refresh_reference", () => refreshed)
      .on("cache_reference", () => Promise.reject(new Error("disk full")))
      .install();
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(result.current.error).toBe(true));
    expect(result.current.loading).toBe(true);
    cached = { data: packOf(222), etag: "\"v1\"" };
    refreshed = { data: packOf(222), etag: "\"v1\"" };
    act(() => result.current.retry());
    await waitFor(() => expect(bridge.commands("refresh_reference")).toHaveLength(2));
    expect(bridge.calls.map((c) => c.command).slice(2, 4)).toEqual(["cached_reference", "refresh_reference"]);
    expect(bridge.commands("refresh_reference")[1]).toEqual({ championId: 222, useCache: true });
    await waitFor(() => expect(result.current.pack?.championId).toBe(222));
    expect(result.current.error).toBe(false);
  });

  it("refreshes without the cache when the cached copy is refused, and fails on a null answer", async () => {
    const bridge = new FakeBridge()
      .on("cached_reference", () => ({ data: { ...packOf(222), championId: 51 } }))
      .on("refresh_reference", () => null)
      .install();
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(result.current.error).toBe(true));
    expect(bridge.commands("refresh_reference")).toEqual([{ championId: 222, useCache: false }]);
    expect(result.current.pack).toBeUndefined();
  });

  it("settles on a pack that lacks its own champion instead of flipping to the stored one and back", async () => {
    // Caitlyn's pack without Caitlyn (or Kog'Maw) in its list; the stored champion's pack has both.
    const lacking = { ...packOf(51), champions: packOf(51).champions.filter((c: { id: number }) => ![51, 64].includes(c.id)) };
    const bridge = new FakeBridge()
      .on("cached_reference", () => null)
      .on("refresh_reference", (args) => ({ 51: { data: lacking }, 222: { data: packOf(222) } })[args.championId as number] ?? null)
      .on("cache_reference", () => null)
      .install();
    const following = (championId: number) => withState({ ...inChampSelect(championId), preferences: { ...initialState().preferences, championId: 222 } });
    const { result, rerender } = renderHook(({ state }) => useReference(state), { initialProps: { state: following(51) } });
    await waitFor(() => expect(result.current.pack?.championId).toBe(51));
    // Snapshots that ask the same thing again change nothing either.
    for (let i = 0; i < 5; i += 1) {
      rerender({ state: following(51) });
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    }
    expect(bridge.commands("refresh_reference").map((a) => a.championId)).toEqual([51]);
    expect(bridge.commands("cache_reference")).toHaveLength(1);
    expect(result.current).toMatchObject({ championId: 51, loading: false, error: false });
    expect(resolveReference(result.current.pack!, following(51)).message).toBe(CHAMPION_MISSING_MESSAGE);
    // A new selection is looked up again: through the stored champion's pack, which lists it.
    rerender({ state: following(64) });
    await waitFor(() => expect(result.current.error).toBe(true));
    expect(bridge.commands("refresh_reference").map((a) => a.championId)).toEqual([51, 222, 64]);
    expect(result.current.championId).toBe(64);
  });

  it("shows no failure while the retry's cached read runs", async () => {
    let cached: Promise<unknown> | null = null;
    new FakeBridge()
      .on("cached_reference", () => cached)
      .on("refresh_reference", () => null)
      .install();
    const { result } = renderHook(() => useReference(withState()));
    await waitFor(() => expect(result.current.error).toBe(true));
    const read = deferred<unknown>();
    cached = read.promise;
    act(() => result.current.retry());
    expect(result.current).toMatchObject({ error: false, loading: true });
    await act(async () => undefined);
    expect(result.current.error).toBe(false);
    await act(async () => read.resolve(null));
    await waitFor(() => expect(result.current.error).toBe(true));
  });

  it("ignores the late answer of a run whose champion is no longer wanted", async () => {
    const late = deferred<unknown>();
    const bridge = new FakeBridge()
      .on("cached_reference", () => null)
      .on("refresh_reference", (args) => (args.championId === 222 ? late.promise : { data: packOf(51) }))
      .on("cache_reference", () => null)
      .install();
    const { result, rerender } = renderHook(({ state }) => useReference(state), { initialProps: { state: withState() } });
    await waitFor(() => expect(bridge.commands("refresh_reference")).toHaveLength(1));
    rerender({ state: withState(inChampSelect(51)) });
    await waitFor(() => expect(result.current.pack?.championId).toBe(51));
    await act(async () => late.resolve({ data: packOf(222) }));
    expect(result.current.pack?.championId).toBe(51);
    expect(result.current.error).toBe(false);
  });
});
