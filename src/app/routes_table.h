// Fills the UI kit's routes with the concrete screens, which only this layer knows.
#pragma once

namespace routes {

// Once at start-up, before the first page can ask for a route; again only to refill it in tests.
void installRoutes();

} // namespace routes
