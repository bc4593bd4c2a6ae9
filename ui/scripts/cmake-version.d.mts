export function cmakeProjectVersion(): string;
