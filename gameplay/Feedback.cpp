/*
 * Plays short sounds with scale or shake tweens in answer to actions. Once answerPresses has added
 * its listener, a click on that button runs press, while refuse has to be called by whoever turns
 * the press down.
 */
#include "gameplay/Feedback.h"

#include "platform/tween/tween.h"

namespace game::feedback {

void sound(lv::GameObject& where, const char* clip, float length) {
    if (lv::AudioSource* source = where.getComponent<lv::AudioSource>()) source->playOneShot({clip, length});
}

void actionClick(lv::AudioSource& source, const lv::AudioClip& clip) {
    if (!lv::AudioSource::playedThisFrame(clip.name)) source.playOneShot(clip);
}

void pop(lv::Transform& what, float amount, float duration) {
    lv::Tweens::punchScale(what, amount, duration);
}

void press(lv::Button& button) {
    pop(button.transform(), PressAmount, PressTime);
    sound(button.gameObject(), "click", 0.05f);
}

void refuse(lv::Button& button, lv::GameObject* note) {
    lv::Tweens::shake(button.transform(), ShakeAmplitude, ShakeTime);
    sound(button.gameObject(), "refused", 0.22f);
    if (!note) return;
    note->setActive(true);
    pop(note->transform());
    // The call runs 1.2 seconds later, so it holds a Ref and checks it: the note may be gone by
    // then.
    lv::Tweens::delayedCall(NoteTime, [shown = lv::Ref<lv::GameObject>(*note)] {
        if (lv::GameObject* o = shown.get()) o->setActive(false);
    });
}

void answerPresses(lv::Button& button) {
    // press makes no sound without an audio source, so one is added if the button has none.
    if (!button.getComponent<lv::AudioSource>()) button.gameObject().addComponent<lv::AudioSource>();
    button.onClick.addListener([b = lv::Ref<lv::Button>(button)] {
        if (lv::Button* pressed = b.get()) press(*pressed);
    });
}

} // namespace game::feedback
