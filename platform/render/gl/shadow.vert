#version 330 core
// Depth from the sun, for shadows.
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aSway;

uniform mat4 uLightViewProjection;
uniform float uTime;

// The sway of Renderer::Sway (x tilt degrees, y speed, z turn degrees a second, w 1 when on), as the
// C++ swayRotation: euler(a, t * turn, a), a = tilt * sin(t * speed), turned between the model's
// rotation and its scale.
mat3 swayed(mat3 m, vec4 sway, float t) {
    if (sway.w == 0.0) return m;
    float a = sway.x * sin(t * sway.y);
    vec3 h = radians(vec3(a, t * sway.z, a)) * 0.5;
    vec3 c = cos(h), s = sin(h);
    vec4 q = vec4(c.y * s.x * c.z + s.y * c.x * s.z, s.y * c.x * c.z - c.y * s.x * s.z,
                  c.y * c.x * s.z - s.y * s.x * c.z, c.y * c.x * c.z + s.y * s.x * s.z); // x, y, z, w
    mat3 r = mat3(1.0 - 2.0 * (q.y * q.y + q.z * q.z), 2.0 * (q.x * q.y + q.w * q.z), 2.0 * (q.x * q.z - q.w * q.y),
                  2.0 * (q.x * q.y - q.w * q.z), 1.0 - 2.0 * (q.x * q.x + q.z * q.z), 2.0 * (q.y * q.z + q.w * q.x),
                  2.0 * (q.x * q.z + q.w * q.y), 2.0 * (q.y * q.z - q.w * q.x), 1.0 - 2.0 * (q.x * q.x + q.y * q.y));
    vec3 scale = vec3(length(m[0]), length(m[1]), length(m[2]));
    mat3 rotation = mat3(m[0] / scale.x, m[1] / scale.y, m[2] / scale.z);
    mat3 turned = rotation * r;
    return mat3(turned[0] * scale.x, turned[1] * scale.y, turned[2] * scale.z);
}

void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    gl_Position = uLightViewProjection * vec4(swayed(mat3(model), aSway, uTime) * aPosition + model[3].xyz, 1.0);
}
