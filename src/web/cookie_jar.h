#pragma once
namespace qinghe { class CookieJar { public: CookieJar() = default; }; }
