export const RoleLabels: Readonly<Record<string, string>> = {
  TOP: "Top",
  JUNGLE: "Jungle",
  MIDDLE: "Mid",
  BOTTOM: "Bottom",
  UTILITY: "Support",
  ALL: "All roles",
  UNKNOWN: "Unassigned",
};

// A position outside the table has no label.
export function roleLabel(position: string): string | undefined {
  return Object.hasOwn(RoleLabels, position) ? RoleLabels[position] : undefined;
}
