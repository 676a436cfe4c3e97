#include "RenderEngine/PersonSegmentationLive.h"

#include <cmath>
#include <cstdlib>

#ifndef BRIVEL_SELFIE_MODEL_CACHE_PATH
#define BRIVEL_SELFIE_MODEL_CACHE_PATH ""
#endif

namespace brivel {

struct PersonSegmentationLive::Network {};

PersonSegmentationLive::PersonSegmentationLive(Quality quality, double maxDownscaledDimension,
                                               std::unique_ptr<Network> network)
    : level(quality), bound(maxDownscaledDimension), network(std::move(network)) {}

PersonSegmentationLive::~PersonSegmentationLive() = default;

std::unique_ptr<PersonSegmentationLive> PersonSegmentationLive::load(Quality, double, const std::filesystem::path&) {
    return nullptr;
}

std::filesystem::path PersonSegmentationLive::defaultModelPath() {
    if (const char* env = std::getenv("BRIVEL_SEGMENTATION_MODEL"); env && *env) return env;
    return BRIVEL_SELFIE_MODEL_CACHE_PATH;
}

std::optional<QSize> PersonSegmentationLive::reducedSize(int, int, double) { return std::nullopt; }

std::optional<QImage> PersonSegmentationLive::mask(const QImage&) { return std::nullopt; }

QSize PersonSegmentationLive::pooledSize() const { return pooledBuffer.size(); }

const QImage* PersonSegmentationLive::reducedBuffer(int, int) { return nullptr; }

}  // namespace brivel
