import { z } from "../state/zod";

// A stored reference pack with its entity tag, as the core's reference cache keeps it.
export const cachedSchema = z.object({ data: z.unknown(), etag: z.string().nullable().optional() });
export const cachedOrNullSchema = cachedSchema.nullable();
export type Cached = z.infer<typeof cachedSchema>;
