import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SERVICE_HOST } from "../../src/config";
import { chooseLoadout, type LoadoutChoice } from "../../src/loadout/choose-loadout";
import { packSchema, type ReferencePack } from "../../src/reference/pack-schema";

const PACK: ReferencePack = packSchema(SERVICE_HOST).parse(
  JSON.parse(readFileSync(join(__dirname, "../../../tests/fixtures/reference/222.json"), "utf8")),
);
const spellsOf = (choice: Partial<LoadoutChoice>, pack = PACK) =>
  chooseLoadout(pack, { champion: 222, queue: 420, position: "BOTTOM", gameMode: "CLASSIC", mapId: 11, ...choice });

describe("choose loadout", () => {
  // The fixture's builds: 420 BOTTOM (most played, spells 4 and 7), 420 MIDDLE (4 and 14),
  // 450 ALL (spells 4 and 32, no runes), 2400 ALL (neither).
  it.each([
    ["the selected role in ranked solo", {}, [4, 7]],
    ["a ranked-like queue maps to 420", { queue: 400, position: "MIDDLE" }, [4, 14]],
    ["a role without a build", { position: "TOP" }, undefined],
    ["queue 480 imports nothing", { queue: 480 }, undefined],
    ["queue 490 imports nothing", { queue: 490 }, undefined],
    ["practice tool without a role takes the most played of any role", { queue: 0, gameMode: "PRACTICETOOL", position: "NONE" }, [4, 7]],
    ["practice tool with a role keeps it", { queue: 0, gameMode: "PRACTICETOOL", position: "MIDDLE" }, [4, 14]],
    ["practice tool off map 11 is no known queue", { queue: 0, gameMode: "PRACTICETOOL", mapId: 12, position: "NONE" }, undefined],
    ["ranked without a role has no any-role fallback", { position: "" }, undefined],
    ["ARAM takes the ALL build whatever the role", { queue: 450, position: "BOTTOM" }, [4, 32]],
    ["a build with neither runes nor spells", { queue: 2400 }, undefined],
    ["another champion's pack", { champion: 51 }, undefined],
  ] as const)("%s", (_, choice, spells) => {
    const loadout = spellsOf(choice);
    expect(loadout?.spells).toEqual(spells);
  });

  it("keeps the runes of the build, or null where it has none", () => {
    expect(spellsOf({})?.runes).toEqual(PACK.builds[0]!.runes);
    expect(spellsOf({ queue: 450 })?.runes).toBeNull();
  });

  it("a tie goes to the earliest build in pack order", () => {
    const [first] = PACK.builds;
    const pack = { ...PACK, builds: [{ ...first!, spells: [1, 2] }, { ...first!, spells: [3, 4] }] };
    expect(spellsOf({}, pack)?.spells).toEqual([1, 2]);
    const reversed = { ...pack, builds: [pack.builds[1]!, { ...pack.builds[0]!, games: first!.games + 1 }] };
    expect(spellsOf({}, reversed)?.spells).toEqual([1, 2]);
  });
});
