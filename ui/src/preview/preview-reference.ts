// Outside the shell the reference packs come from the page's own server.
export async function fetchPreviewReference(championId: number, signal?: AbortSignal): Promise<unknown> {
  const address = new URL(`/api/companion/reference?championId=${championId}`, window.location.href);
  const response = await fetch(address, { signal, headers: { Accept: "application/json" } });
  if (!response.ok) throw new Error(`Reference request failed with status ${response.status}`);
  return response.json();
}
