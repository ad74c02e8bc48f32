// Hands a painted texture of one material to another once, at start: the bend canvas's texture
// ("_MainTex") becomes the field material's "_WindTex". The texture object is shared, so later
// strokes show in both.
#pragma once

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game {

class RTSetter : public lv::Behaviour<RTSetter> {
public:
    lv::Ref<lv::Renderer> _meshRenderer;  // holds the painted texture
    lv::Ref<lv::Renderer> _meshRenderer1; // receives it
    int _matIndex = 0;
    int _matIndex1 = 0;
    std::string _mainTexName = "_MainTex";
    std::string _mainTexName1 = "_WindTex";
    int _txid = 0;
    int _txid1 = 0;
    std::shared_ptr<lv::Material> _mainMaterial;
    std::shared_ptr<lv::Material> _mainMaterial1;

    void start() override;
};

} // namespace game
