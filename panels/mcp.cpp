// Filled in by its builder.
