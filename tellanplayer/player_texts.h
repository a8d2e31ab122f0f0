#pragma once
// Every text the player shows, in one place (UTF-8).
#include <cstdint>

namespace tellan::player::texts {

inline constexpr const char* kWindowCaption =
    "Quarvelle TellanPlayer - Vr1.5.0.0 - Wav - Gsm - Sig";
inline constexpr const char* kApplicationTitle = "Quarvelle TellanPlayer";

inline constexpr const char* kHintPlayer = "Tocar o arquivo de audio";
inline constexpr const char* kHintOpen = "Abrir um arquivo de audio...";
inline constexpr const char* kHintSave = "Salvar um arquivo de audio...";
inline constexpr const char* kVolumeLabel = " Volume >>";
inline constexpr const char* kHintVolume = "Controle de Volume";
inline constexpr const char* kHintPosition = "Posição";
inline constexpr const char* kHintElapsed = "Tempo decorrido";
inline constexpr const char* kHintStatus = "Quem eu estou reproduzindo...";
// In the status bar when the sound output cannot be opened (%1: the reason).
inline constexpr const char* kNoSoundOutput = "Sem saída de som (%1)";

// File dialog filters, in the form Qt reads: the patterns in parentheses, separated by blanks.
inline constexpr const char* kOpenFilter = "Arquivos de Audio(*.wav *.gsm *.sig)";
inline constexpr const char* kSaveFilter = "WAVE(*.wav)";

inline constexpr const char* kErrorCaption = "Erro";
inline constexpr const char* kWarningCaption = "Aviso";
inline constexpr const char* kAlreadyRunning = "O Quarvelle TellanPlayer já está sendo executado";

// The message a conversion's result shows; null for results that show nothing (0, -1, others).
inline const char* ConversionMessage(int16_t code) {
  switch (code) {
    case 1: return "Não é possivel abrir o arquivo de origem!";
    case 2: return "Não é possivel abrir o arquivo de destino!";
    case 3: return "Erro de conversão. Frame incompleto ou inválido!";
    case 4: return "Erro durante a conversão. Não foi possivel escrever no arquivo de destino!";
    default: return nullptr;
  }
}

// The control cannot be made: not registered, or its library does not load. %1: the reason.
inline constexpr const char* kControlNotRegistered =
    "O controle TellanLib200 não está registrado neste computador.\n"
    "Registre-o com \"tellanreg register\" e abra o Quarvelle TellanPlayer de novo.";
inline constexpr const char* kControlNotCreated =
    "Não foi possível criar o controle TellanLib200:\n%1";

// Saving under a name with ".WAV" added, when a file of that name exists. %1: the file.
inline constexpr const char* kReplaceCaption = "Confirmar";
inline constexpr const char* kReplaceQuestion = "O arquivo %1 já existe.\nDeseja substituí-lo?";

}  // namespace tellan::player::texts
