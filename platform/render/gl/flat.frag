#version 330 core
// The flat mode's one fragment stage: a constant colour, whatever the pass.
out vec4 fragColor;

void main() {
    fragColor = vec4(0.5, 0.6, 0.4, 1.0);
}
