// Filled in by its own change.
namespace sorvel {}
