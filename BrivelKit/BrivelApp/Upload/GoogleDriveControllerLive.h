#pragma once
// The Google services the application's Drive account talks to.
//
// The service origins are Google's, or those of BRIVEL_GOOGLE_ACCOUNTS_ORIGIN,
// BRIVEL_GOOGLE_TOKEN_ORIGIN and BRIVEL_GOOGLE_DRIVE_ORIGIN when set to an https origin or an http
// one on the loopback interface (tests point them at servers on 127.0.0.1); any other value is
// ignored, so that no setting sends the account's tokens in the clear or to an unchecked server.

#include "CloudUpload/GoogleServices.h"

namespace brivel {

// The published origins with the environment's replacements.
GoogleServices configuredGoogleServices();

}  // namespace brivel
