import { describe, expect, it } from "vitest";
import { SampleLiveStats } from "../../src/card/sample-live-stats";
import { followCaption, followChange, heroArtAddress, heroCopy, rolesOnOffer, shortcutText } from "../../src/overview/overview-logic";
import { placeholderPack, type ReferenceBuild, type ReferencePack } from "../../src/reference/pack-schema";
import type { ResolvedReference } from "../../src/reference/resolve-reference";
import { defaultPreferences } from "../../src/state/preferences-schema";

const build = (championId: number, queueId: number, position: string): ReferenceBuild => ({
  championId, queueId, position, games: 1, coreGames: 1, items: [], opening: [], skills: [],
});

describe("overview decisions", () => {
  it("offers the distinct roles of the shown champion and mode in order of first appearance", () => {
    const pack: ReferencePack = {
      ...placeholderPack(222),
      builds: [build(222, 420, "MIDDLE"), build(222, 450, "ALL"), build(51, 420, "TOP"), build(222, 420, "BOTTOM"), build(222, 420, "MIDDLE")],
    };
    expect(rolesOnOffer(pack, { championId: 222, queueId: 420 })).toEqual(["MIDDLE", "BOTTOM"]);
    expect(rolesOnOffer(pack, { championId: 222, queueId: 450 })).toEqual(["ALL"]);
    expect(rolesOnOffer(pack, { championId: 222, queueId: 2400 })).toEqual([]);
  });

  const shown = (following: boolean, championId?: number): ResolvedReference => ({
    preferences: defaultPreferences(),
    champion: championId ? { id: championId, name: "X", key: "X", icon: null } : undefined,
    build: undefined,
    following,
    message: undefined,
  });
  const follow = (followChampion: boolean, referencePinned: boolean) => ({
    preferences: { ...defaultPreferences(), followChampion },
    referencePinned,
  });

  it.each([
    { name: "following the game", state: follow(true, false), shown: shown(true, 51), caption: "Following your game", change: { championId: 51 } },
    { name: "pinned with following on", state: follow(true, true), shown: shown(false, 51), caption: "Resumes with your next champion selection or match", change: { followChampion: true } },
    { name: "following on, no game", state: follow(true, false), shown: shown(false), caption: "Follows champion select and your match", change: { championId: 222 } },
    { name: "following off", state: follow(false, false), shown: shown(false, 51), caption: "Automatic following is off. Click to resume.", change: { followChampion: true } },
    { name: "following off and pinned", state: follow(false, true), shown: shown(false, 51), caption: "Automatic following is off. Click to resume.", change: { followChampion: true } },
  ])("the follow control when $name", ({ state, shown: s, caption, change }) => {
    expect(followCaption(state, s)).toBe(caption);
    expect(followChange(state, s)).toEqual(change);
  });

  it.each([
    { name: "preview", preview: true, stats: SampleLiveStats, eyebrow: "PREVIEW MODE", lines: ["Make yourself", "at home."], detail: "Jinx · Sample match · 18:16" },
    { name: "a match", preview: false, stats: { ...SampleLiveStats, riotId: "Me#EUW", gameTime: 61 }, eyebrow: "IN GAME", lines: ["Stay in", "your flow."], detail: "Jinx · Me#EUW · 1:01" },
    { name: "no stats", preview: false, stats: null, eyebrow: "READY FOR YOUR NEXT GAME", lines: ["Your build.", "Your next win."], detail: "A little less alt-tabbing. A little more League." },
  ])("the hero's words for $name", ({ preview, stats, eyebrow, lines, detail }) => {
    expect(heroCopy(preview, stats)).toMatchObject({ eyebrow, lines, detail, tinted: !preview });
  });

  it("takes the hero art from the maker's host for the pack's asset version, none for the placeholder", () => {
    expect(heroArtAddress("14.23.1", "maker.example")).toBe("https://maker.example/game/14.23.1/splash/Ahri-960.webp");
    expect(heroArtAddress("0.0.0", "maker.example")).toBeUndefined();
  });

  it.each([
    ["Ctrl+Shift+O", "Ctrl + Shift + O"],
    ["Alt+Shift+H", "Alt + Shift + H"],
  ])("writes the shortcut %s as %s", (stored, shownText) => {
    expect(shortcutText({ toggle: stored })).toBe(shownText);
  });
});
