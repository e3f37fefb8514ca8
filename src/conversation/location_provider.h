// Where the device is, behind one replaceable object. This build has no positioning service, so the
// product's provider reports the service as off; tests install one that answers.
#pragma once

#include <QCoroTask>
#include <memory>

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

class LocationProvider {
public:
    enum class Permission { Granted, Denied, DeniedForever };

    virtual ~LocationProvider() = default;

    virtual bool serviceEnabled() { return false; }
    virtual Permission checkPermission() { return Permission::Denied; }
    // Asks the user once.
    virtual QCoro::Task<Permission> requestPermission() { co_return Permission::Denied; }
    // At the service's default accuracy; raises when no position can be had.
    virtual QCoro::Task<GeoPosition> currentPosition();

    static LocationProvider& instance();
    // Replaces the process-wide provider (tests); null puts the product's back.
    static void install(std::unique_ptr<LocationProvider> provider);
};
