/*
 * Resolves both material instances and texture names at start, then copies the texture pointer
 * across once; a different texture set on the source later is not followed.
 */
#include "coverage/RTSetter.h"

#include "coverage/Materials.h"

namespace game {

void RTSetter::start() {
    _mainMaterial = materialInstance(*_meshRenderer, _matIndex);
    _txid = lv::Shader::propertyToID(_mainTexName);
    _mainMaterial1 = materialInstance(*_meshRenderer1, _matIndex1);
    _txid1 = lv::Shader::propertyToID(_mainTexName1);
    _mainMaterial1->setTexture(lv::Shader::propertyName(_txid1),
                               _mainMaterial->texture(lv::Shader::propertyName(_txid)));
}

} // namespace game
