/*
 * Holds the single process-wide provider, built on first use, and gives the base class a position
 * request that can only fail.
 */
#include "conversation/location_provider.h"

#include "core/errors.h"

namespace {

std::unique_ptr<LocationProvider>& current() {
    static std::unique_ptr<LocationProvider> provider;
    return provider;
}

} // namespace

QCoro::Task<GeoPosition> LocationProvider::currentPosition() {
    throw FormatError(QStringLiteral("no positioning service"));
    // Never reached, but it makes this function a coroutine, so the error surfaces when the task
    // is awaited.
    co_return GeoPosition{};
}

LocationProvider& LocationProvider::instance() {
    std::unique_ptr<LocationProvider>& provider = current();
    if (!provider) provider = std::make_unique<LocationProvider>();
    return *provider;
}

void LocationProvider::install(std::unique_ptr<LocationProvider> provider) {
    current() = std::move(provider);
}
