/** How many skipped rows, and how many failed rows, the bulk dialog lists. */
export const maxListedErrors = 6;
