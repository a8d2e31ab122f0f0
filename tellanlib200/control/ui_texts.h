#pragma once
// The texts the control shows a person. They are the product's own, in Portuguese.

namespace tellan::ui_texts {

inline constexpr const char* kAboutCaption = "Sobre TellanLib";
inline constexpr const char* kAboutTitle = "Quarvelle TellanLib";
inline constexpr const char* kAboutSecondLine = "Controle de placas de voz para Linux";
inline constexpr const char* kAboutVersion = "Versão: 2.87";
inline constexpr const char* kAboutButton = "OK";
inline constexpr const char* kPropPageCaption = "Geral";
inline constexpr const char* kPropPageText = "Janela de Propriedades não disponível nesta versão";
inline constexpr const char* kIsaCaption = "Aviso";
inline constexpr const char* kIsaText =
    "As placas TellanPhone ISA só são suportadas com a versão 2.71 da Tellanlib";

}  // namespace tellan::ui_texts
