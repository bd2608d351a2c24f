// Layers for the save, load and export tests: pictures kept by path, without a layer tree.
#pragma once

#include <map>
#include <string>

#include "persistence/layer_pictures.h"

namespace qelmar::test {

class FakeLayers final : public persistence::LayerPictures {
  public:
    struct Layer {
        OwnedSurface picture;
        bool alpha = false;
        int recreated = 0; // how often loading made it again
    };
    std::map<std::string, Layer> layers;
    // What `recreate` fails with (0: it succeeds), and the name it reports.
    persistence::LayerResult recreate_failure;

    Layer& add(const std::string& path, int width, int height, bool alpha) {
        Layer& l = layers[path];
        l.picture = OwnedSurface(width, height);
        l.alpha = alpha;
        return l;
    }

    persistence::LayerResult find(std::string_view path, persistence::PictureView& out) override {
        auto it = layers.find(std::string(path));
        if (it == layers.end()) return {persistence::kLayerMissing, {}};
        out = {it->second.picture.width, it->second.picture.height, it->second.alpha,
               it->second.picture.view()};
        return {};
    }

    persistence::LayerResult recreate(std::string_view path, int width, int height, bool alpha,
                                      persistence::PictureView& out) override {
        if (recreate_failure.error) return recreate_failure;
        Layer& l = layers[std::string(path)];
        int count = l.recreated + 1;
        l = Layer{OwnedSurface(width, height), alpha, count};
        out = {width, height, alpha, l.picture.view()};
        return {};
    }
};

} // namespace qelmar::test
