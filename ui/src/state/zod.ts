import { z } from "zod";

// The policy allows no eval: without this, the schema library probes `new Function` when a
// schema is built, which the page reports as a policy violation.
z.config({ jitless: true });

export { z };
