import { describe, expect, it } from "vitest";
import { placeholderPack, type ReferenceBuild, type ReferencePack } from "../../src/reference/pack-schema";
import {
  CHAMPION_MISSING_MESSAGE,
  CHOOSE_CHAMPION_MESSAGE,
  MODE_MISSING_MESSAGE,
  resolveReference,
  selectBuild,
} from "../../src/reference/resolve-reference";
import { initialState, type CompanionState, type LiveStats } from "../../src/state/snapshot-schema";

const build = (queueId: number, position: string, games: number): ReferenceBuild => ({
  championId: 222, queueId, position, games, coreGames: games, items: [], opening: [], skills: [],
});
const pack: ReferencePack = {
  ...placeholderPack(222),
  champions: [{ id: 222, name: "Jinx", key: "Jinx", icon: null }],
  builds: [build(420, "BOTTOM", 10), build(420, "MIDDLE", 30), build(420, "TOP", 30), build(450, "ALL", 5), build(2400, "ALL", 5)],
};

const live = (gameMode: string, mapNumber: number, extra: Partial<LiveStats> = {}): LiveStats => ({
  riotId: "P#1", championName: "Jinx", championKey: "jinx", position: "BOTTOM", mapNumber, level: 1, kills: 0, deaths: 0,
  assists: 0, cs: 0, gold: 0, vision: 0, gameTime: 0, gameMode, health: 1, maxHealth: 1, ...extra,
});
const champSelect = (championId: number, queueId: number, position: string): Partial<CompanionState> => ({
  client: { connected: true, phase: "ChampSelect", queueId, selection: { championId, position, locked: false } },
});
const withState = (extra: Partial<CompanionState>): CompanionState => ({ ...initialState(), ...extra });

describe("build selection", () => {
  it.each([
    { name: "the exact position", position: "TOP", wanted: "TOP" },
    { name: "the most games when the position has none, the earliest on a tie", position: "JUNGLE", wanted: "MIDDLE" },
  ])("$name", ({ position, wanted }) => {
    expect(selectBuild(pack, { championId: 222, queueId: 420, position })?.position).toBe(wanted);
  });
  it("none for a queue without builds", () => {
    expect(selectBuild({ ...pack, builds: [build(420, "TOP", 1)] }, { championId: 222, queueId: 450, position: "ALL" })).toBeUndefined();
  });
});

describe("reference resolution", () => {
  const cases: { name: string; state: Partial<CompanionState>; queue: number; position: string; build?: string; message?: string; following: boolean }[] = [
    { name: "champion select on queue 440 in the jungle shows 420 jungle and no other role", state: champSelect(222, 440, "JUNGLE"), queue: 420, position: "JUNGLE", following: true },
    { name: "champion select on ranked bottom", state: champSelect(222, 420, "BOTTOM"), queue: 420, position: "BOTTOM", build: "BOTTOM", following: true },
    { name: "a selection without a champion asks for one", state: champSelect(0, 420, "BOTTOM"), queue: 420, position: "BOTTOM", message: CHOOSE_CHAMPION_MESSAGE, following: true },
    { name: "a champion the pack lacks", state: champSelect(99, 420, "TOP"), queue: 420, position: "TOP", message: CHAMPION_MISSING_MESSAGE, following: true },
    { name: "an unknown role takes the most-played build", state: champSelect(222, 420, ""), queue: 420, position: "UNKNOWN", build: "MIDDLE", following: true },
    { name: "live ARAM on map 12", state: { live: live("ARAM", 12) }, queue: 450, position: "ALL", build: "ALL", following: true },
    { name: "live KIWI on any map", state: { live: live("KIWI", 30) }, queue: 2400, position: "ALL", build: "ALL", following: true },
    { name: "live CLASSIC on another map", state: { live: live("CLASSIC", 10) }, queue: 420, position: "BOTTOM", message: MODE_MISSING_MESSAGE, following: true },
    { name: "live champion found by name when the key is empty", state: { live: live("CLASSIC", 11, { championKey: "", championName: "JINX" }) }, queue: 420, position: "BOTTOM", build: "BOTTOM", following: true },
    { name: "a pinned reference shows the stored preferences during a match", state: { live: live("ARAM", 12), referencePinned: true }, queue: 420, position: "BOTTOM", build: "BOTTOM", following: false },
    { name: "preview ignores live stats", state: { live: live("ARAM", 12), preview: true }, queue: 420, position: "BOTTOM", build: "BOTTOM", following: false },
    { name: "live CLASSIC elsewhere on a Mayhem client queue", state: { live: live("CLASSIC", 10), client: { connected: true, phase: "InProgress", queueId: 2400, selection: null } }, queue: 2400, position: "ALL", build: "ALL", following: true },
    { name: "the practice tool on map 11 in champion select", state: { client: { connected: true, phase: "ChampSelect", queueId: 0, gameMode: "PRACTICETOOL", mapId: 11, selection: { championId: 222, position: "TOP", locked: true } } }, queue: 420, position: "TOP", build: "TOP", following: true },
    { name: "an unknown queue in champion select", state: champSelect(222, 1700, "TOP"), queue: 420, position: "TOP", message: MODE_MISSING_MESSAGE, following: true },
    { name: "ARAM champion select", state: champSelect(222, 450, "BOTTOM"), queue: 450, position: "ALL", build: "ALL", following: true },
    { name: "following off shows the stored preferences in champion select", state: { ...champSelect(222, 450, "TOP"), preferences: { ...initialState().preferences, followChampion: false } }, queue: 420, position: "BOTTOM", build: "BOTTOM", following: false },
    { name: "a selection outside champion select is not followed", state: { client: { connected: true, phase: "Lobby", queueId: 450, selection: { championId: 222, position: "TOP", locked: false } } }, queue: 420, position: "BOTTOM", build: "BOTTOM", following: false },
  ];
  it.each(cases)("$name", ({ state, queue, position, build: wanted, message, following }) => {
    const resolved = resolveReference(pack, withState(state));
    const noChampion = message === CHAMPION_MISSING_MESSAGE || message === CHOOSE_CHAMPION_MESSAGE;
    expect(resolved.champion?.id).toBe(noChampion ? undefined : 222);
    expect(resolved.preferences.championId).toBe(noChampion ? 0 : 222);
    expect(resolved.preferences.queueId).toBe(queue);
    expect(resolved.preferences.position).toBe(position);
    expect(resolved.build?.position).toBe(wanted);
    expect(resolved.message).toBe(message);
    expect(resolved.following).toBe(following);
  });
});
