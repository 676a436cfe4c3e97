#include "CloudUpload/GoogleServices.h"

namespace brivel {

const GoogleServices& GoogleServices::published() {
    static const GoogleServices services;
    return services;
}

}  // namespace brivel
