import { describe, expect, it } from "vitest";
import { connectionIsActive, connectionLabel } from "../../src/state/connection-label";
import type { CompanionState } from "../../src/state/snapshot-schema";

type Case = { name: string; connection: CompanionState["connection"]; phase: string; connected: boolean; label: string; active: boolean };

describe("connection label", () => {
  const cases: Case[] = [
    { name: "live wins over everything", connection: "live", phase: "ChampSelect", connected: true, label: "Match connected", active: true },
    { name: "live without a client", connection: "live", phase: "", connected: false, label: "Match connected", active: true },
    { name: "champion select", connection: "waiting", phase: "ChampSelect", connected: true, label: "Champion select", active: true },
    { name: "champion select phase even if not connected", connection: "waiting", phase: "ChampSelect", connected: false, label: "Champion select", active: false },
    { name: "connected client in the lobby", connection: "unavailable", phase: "Lobby", connected: true, label: "League connected", active: true },
    { name: "nothing yet", connection: "waiting", phase: "", connected: false, label: "Waiting for League", active: false },
    { name: "live data unavailable", connection: "unavailable", phase: "None", connected: false, label: "Waiting for League", active: false },
  ];
  it.each(cases)("$name", ({ connection, phase, connected, label, active }) => {
    const state = { connection, client: { connected, phase, queueId: 0, selection: null } };
    expect(connectionLabel(state)).toBe(label);
    expect(connectionIsActive(state)).toBe(active);
  });
});
