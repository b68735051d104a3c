// Node re-reads the zone rules whenever TZ is assigned, so a test can run a
// piece of code as if the system were set to another zone.
export function withTimeZone<T>(zone: string, run: () => T): T {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    return run();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}
