// The own profile's PATCH /me with its keys sent in the order given (the server reads them in order).
#pragma once

#include "core/api.h"

namespace Api {

QCoro::Task<QJsonObject> updateMe(JsonBody fields);

} // namespace Api
