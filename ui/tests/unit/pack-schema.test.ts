import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  checkReferencePack,
  LATER_SAMPLE_TOO_BIG,
  MISMATCHED_CHAMPION,
  packSchema,
  PATHS_BREAK_CORE,
  ReferencePackRefused,
} from "../../src/reference/pack-schema";

const FIXTURES = join(__dirname, "../../../tests/fixtures/reference");
const schema = packSchema("companion.corvantis.gg");
const jinx = () => JSON.parse(readFileSync(join(FIXTURES, "222.json"), "utf8"));

type Pack = Record<string, any>;
const changed = (change: (p: Pack) => void) => () => {
  const pack = jinx();
  change(pack);
  return pack;
};
const messages = (pack: unknown) => {
  const result = schema.safeParse(pack);
  return result.success ? [] : result.error.issues.map((i) => i.message);
};

describe("reference pack check", () => {
  it.each(readdirSync(FIXTURES).filter((f) => f.endsWith(".json")))("the sample pack %s passes", (file) => {
    const pack = JSON.parse(readFileSync(join(FIXTURES, file), "utf8"));
    expect(messages(pack)).toEqual([]);
    expect(schema.parse(pack).championId).toBe(Number(file.replace(".json", "")));
  });

  const passing: { name: string; make: () => Pack }[] = [
    { name: "runes null", make: changed((p) => (p.builds[0].runes = null)) },
    { name: "runes absent", make: changed((p) => delete p.builds[0].runes) },
    { name: "spells null", make: changed((p) => (p.builds[0].spells = null)) },
    { name: "an empty path list with any core length", make: changed((p) => ((p.builds[0].paths = []), p.builds[0].items.pop())) },
    { name: "mayhem null", make: changed((p) => (p.mayhem = null)) },
    { name: "an icon of null", make: changed((p) => (p.champions[0].icon = null)) },
    { name: "a name of 100 UTF-16 units", make: changed((p) => (p.champions[0].name = "\u{1D400}".repeat(50))) },
    { name: "an integer of 2^53 - 1", make: changed((p) => (p.champions[0].id = Number.MAX_SAFE_INTEGER)) },
  ];
  it.each(passing)("accepts $name", ({ make }) => {
    expect(messages(make())).toEqual([]);
  });

  it("drops keys it does not name", () => {
    const pack = changed((p) => ((p.builds[0].future = 1), (p.extra = "x")))();
    const checked = schema.parse(pack) as Pack;
    expect(checked.extra).toBeUndefined();
    expect(checked.builds[0].future).toBeUndefined();
  });

  const icon = (address: string) => changed((p) => (p.champions[0].icon = address));
  const refused: { name: string; make: () => Pack; message?: string }[] = [
    { name: "an icon over plain http", make: icon("http://companion.corvantis.gg/game/14.23.1/champions/Jinx.webp") },
    { name: "an icon on another host", make: icon("https://images.example.org/game/14.23.1/champions/Jinx.webp") },
    { name: "an icon with a query", make: icon("https://companion.corvantis.gg/game/14.23.1/champions/Jinx.webp?v=2") },
    { name: "an icon ending in png", make: icon("https://companion.corvantis.gg/game/14.23.1/champions/Jinx.png") },
    { name: "an icon with a two-part version", make: icon("https://companion.corvantis.gg/game/14.23/champions/Jinx.webp") },
    { name: "an icon of another kind", make: icon("https://companion.corvantis.gg/game/14.23.1/spells/Flash.webp") },
    { name: "a missing icon key", make: changed((p) => delete p.champions[0].icon) },
    { name: "an icon with a fragment", make: icon("https://companion.corvantis.gg/game/14.23.1/champions/Jinx.webp#x") },
    { name: "a name of 101 UTF-16 units (a character outside the basic plane counts 2)", make: changed((p) => (p.champions[0].name = "a" + "\u{1D400}".repeat(50))) },
    { name: "an integer beyond 2^53", make: changed((p) => (p.champions[0].id = 2 ** 53)) },
    { name: "a negative integer beyond -(2^53)", make: changed((p) => (p.builds[0].queueId = -(2 ** 53))) },
    { name: "a fractional champion id", make: changed((p) => (p.championId = 222.5)) },
    { name: "runes with three primary perks", make: changed((p) => p.builds[0].runes.primary.pop()) },
    { name: "spells of one id", make: changed((p) => (p.builds[0].spells = [4])) },
    { name: "spells [4, 4]", make: changed((p) => (p.builds[0].spells = [4, 4])) },
    { name: "two guides", make: changed((p) => p.mayhem.guides.push(p.mayhem.guides[0])) },
    { name: "schema version 2", make: changed((p) => (p.schemaVersion = 2)) },
    { name: "a rune perk used twice", make: changed((p) => (p.builds[0].runes.secondary[0] = 8008)) },
    { name: "equal rune trees", make: changed((p) => (p.builds[0].runes.secondaryTree = 8000)) },
    { name: "a path of three items", make: changed((p) => (p.builds[0].paths[0].items = p.builds[0].items)) },
    { name: "later-item slots repeated", make: changed((p) => (p.builds[0].laterItems[1].slot = 4)) },
    { name: "more wins than games", make: changed((p) => (p.builds[0].paths[0].wins = p.builds[0].paths[0].games + 1)) },
    { name: "a skill other than QWER", make: changed((p) => (p.builds[0].skills[0] = "P")) },
    { name: "an asset version with letters", make: changed((p) => (p.assetVersion = "14.23.1a")) },
    { name: "a build of another champion", make: changed((p) => (p.builds[1].championId = 51)), message: MISMATCHED_CHAMPION },
    { name: "a guide of another champion", make: changed((p) => (p.mayhem.guides[0].championId = 51)), message: MISMATCHED_CHAMPION },
    { name: "a build with 2 core items and a path", make: changed((p) => p.builds[0].items.pop()), message: PATHS_BREAK_CORE },
    { name: "a path with more games than the core", make: changed((p) => (p.builds[0].paths[0].games = p.builds[0].coreGames + 1)), message: PATHS_BREAK_CORE },
    {
      name: "a path that does not begin with the core",
      make: changed((p) => ([p.builds[0].paths[0].items[0], p.builds[0].paths[0].items[1]] = [p.builds[0].paths[0].items[1], p.builds[0].paths[0].items[0]])),
      message: PATHS_BREAK_CORE,
    },
    { name: "a later option with more games than the build", make: changed((p) => (p.builds[0].laterItems[0].options[0].games = p.builds[0].games + 1)), message: LATER_SAMPLE_TOO_BIG },
  ];
  it.each(refused)("refuses $name", ({ make, message }) => {
    const found = messages(make());
    expect(found.length).toBeGreaterThan(0);
    if (message) expect(found).toEqual([message]);
  });

  it("names each broken rule across members once, in the order found", () => {
    const pack = changed((p) => {
      p.builds[0].laterItems[0].options[0].games = p.builds[0].games + 1;
      p.builds[1].championId = 51;
      p.builds[0].items.pop();
      p.builds.push(structuredClone(p.builds[0]));
    })();
    expect(messages(pack)).toEqual([MISMATCHED_CHAMPION, PATHS_BREAK_CORE, LATER_SAMPLE_TOO_BIG]);
  });

  it("checks the rules across members only once every member has passed", () => {
    const pack = changed((p) => {
      p.builds[1].championId = 51;
      p.champions[0].icon = "http://companion.corvantis.gg/game/14.23.1/champions/Jinx.webp";
    })();
    expect(messages(pack)).not.toContain(MISMATCHED_CHAMPION);
    expect(messages(pack)).toHaveLength(1);
  });

  it("refuses with a failure that carries the broken rules", () => {
    const pack = changed((p) => (p.builds[1].championId = 51))();
    const failure = (() => {
      try {
        checkReferencePack(pack, schema);
      } catch (error) {
        return error;
      }
    })();
    expect(failure).toBeInstanceOf(ReferencePackRefused);
    expect((failure as ReferencePackRefused).problems).toEqual([MISMATCHED_CHAMPION]);
  });
});
