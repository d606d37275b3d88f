<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>RunNotice</name>
    <message>
        <source>%1 converted</source>
        <translation>%1 konvertiert</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 stopped</source>
        <translation>%1 abgebrochen</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Saved in %1</source>
        <translation>Gespeichert in %1</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Fenster anzeigen</translation>
    </message>
</context>
<context>
    <name>kavel::AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copyright (C) The Kavel developers.
Made with the FFmpeg, SDL and Qt libraries.</source>
        <translation>Copyright (C) Die Kavel-Entwickler.
Erstellt mit den Bibliotheken FFmpeg, SDL und Qt.</translation>
    </message>
</context>
<context>
    <name>kavel::AddFilters</name>
    <message>
        <source>All supported media</source>
        <translation>Alle unterstützten Medien</translation>
    </message>
    <message>
        <source>All Supported Video Formats</source>
        <translation>Alle unterstützten Videoformate</translation>
    </message>
    <message>
        <source>All Supported Audio Formats</source>
        <translation>Alle unterstützten Audioformate</translation>
    </message>
    <message>
        <source>AVI files (*.avi)</source>
        <translation>AVI-Dateien (*.avi)</translation>
    </message>
    <message>
        <source>MPEG4 files (*.mp4)</source>
        <translation>MPEG-4-Dateien (*.mp4)</translation>
    </message>
    <message>
        <source>MPEG files (*.mpg,*.mpeg)</source>
        <translation>MPEG-Dateien (*.mpg,*.mpeg)</translation>
    </message>
    <message>
        <source>3GP files (*.3gp,*.3g2)</source>
        <translation>3GP-Dateien (*.3gp,*.3g2)</translation>
    </message>
    <message>
        <source>Itunes Video files (*.m4v)</source>
        <translation>iTunes-Videodateien (*.m4v)</translation>
    </message>
    <message>
        <source>Windows Media files (*.wmv,*.asf)</source>
        <translation>Windows-Media-Dateien (*.wmv,*.asf)</translation>
    </message>
    <message>
        <source>Real Media files (*.rm,*.rmvb)</source>
        <translation>RealMedia-Dateien (*.rm,*.rmvb)</translation>
    </message>
    <message>
        <source>Video CD files (*.dat)</source>
        <translation>Video-CD-Dateien (*.dat)</translation>
    </message>
    <message>
        <source>Quick Time files (*.mov)</source>
        <translation>QuickTime-Dateien (*.mov)</translation>
    </message>
    <message>
        <source>Flash Video files (*.flv)</source>
        <translation>Flash-Videodateien (*.flv)</translation>
    </message>
    <message>
        <source>Matroska Video files (*.mkv)</source>
        <translation>Matroska-Videodateien (*.mkv)</translation>
    </message>
    <message>
        <source>MJPEG Video files (*.mjpg,*.mjpeg)</source>
        <translation>MJPEG-Videodateien (*.mjpg,*.mjpeg)</translation>
    </message>
    <message>
        <source>Animated GIF files (*.gif)</source>
        <translation>Animierte GIF-Dateien (*.gif)</translation>
    </message>
    <message>
        <source>H.264/MPEG4 AVC Video files (*.mts,*.m2ts)</source>
        <translation>H.264/MPEG-4-AVC-Videodateien (*.mts,*.m2ts)</translation>
    </message>
    <message>
        <source>DVD video object files (*.vob)</source>
        <translation>DVD-Videoobjektdateien (*.vob)</translation>
    </message>
    <message>
        <source>MPEG-1 Video files (*.mpv)</source>
        <translation>MPEG-1-Videodateien (*.mpv)</translation>
    </message>
    <message>
        <source>Video Transport Stream files (*.ts)</source>
        <translation>Video-Transportstream-Dateien (*.ts)</translation>
    </message>
    <message>
        <source>TP Video files (*.tp)</source>
        <translation>TP-Videodateien (*.tp)</translation>
    </message>
    <message>
        <source>Macromedia Flash files (*.swf)</source>
        <translation>Macromedia-Flash-Dateien (*.swf)</translation>
    </message>
    <message>
        <source>MP3 Audio files (*.mp3)</source>
        <translation>MP3-Audiodateien (*.mp3)</translation>
    </message>
    <message>
        <source>Advanced Audio Coding files (*.aac)</source>
        <translation>AAC-Audiodateien (*.aac)</translation>
    </message>
    <message>
        <source>Monkey&apos;s Audio files (*.ape)</source>
        <translation>Monkey’s-Audio-Dateien (*.ape)</translation>
    </message>
    <message>
        <source>Ogg Vorbis Audio files (*.ogg)</source>
        <translation>Ogg-Vorbis-Audiodateien (*.ogg)</translation>
    </message>
    <message>
        <source>Windows Media Audio files (*.wma)</source>
        <translation>Windows-Media-Audiodateien (*.wma)</translation>
    </message>
    <message>
        <source>MusePack Audio files (*.mpc)</source>
        <translation>Musepack-Audiodateien (*.mpc)</translation>
    </message>
    <message>
        <source>MPEG Audio files (*.mpa)</source>
        <translation>MPEG-Audiodateien (*.mpa)</translation>
    </message>
    <message>
        <source>MPEG-4 Audio files (*.m4a)</source>
        <translation>MPEG-4-Audiodateien (*.m4a)</translation>
    </message>
    <message>
        <source>Matroska Audio files (*.mka)</source>
        <translation>Matroska-Audiodateien (*.mka)</translation>
    </message>
    <message>
        <source>DTS Audio files (*.dts)</source>
        <translation>DTS-Audiodateien (*.dts)</translation>
    </message>
    <message>
        <source>Audio Codec 3 files (*.ac3)</source>
        <translation>AC-3-Audiodateien (*.ac3)</translation>
    </message>
    <message>
        <source>Speex Audio files (*.spx)</source>
        <translation>Speex-Audiodateien (*.spx)</translation>
    </message>
    <message>
        <source>Real Audio files (*.ra,*.ram)</source>
        <translation>RealAudio-Dateien (*.ra,*.ram)</translation>
    </message>
    <message>
        <source>MPEG Layer II Compressed Audio files (*.mp2)</source>
        <translation>MPEG-Layer-II-Audiodateien (*.mp2)</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
</context>
<context>
    <name>kavel::Application</name>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>kavel::BatchRun</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Please select a file by clicking the check box!</source>
        <translation>Bitte wählen Sie eine Datei aus, indem Sie ihr Kästchen ankreuzen!</translation>
    </message>
    <message>
        <source>open</source>
        <translation>öffnen</translation>
    </message>
    <message>
        <source>convert</source>
        <translation>konvertieren</translation>
    </message>
    <message>
        <source>join</source>
        <translation>zusammenfügen</translation>
    </message>
    <message>
        <source>Cannot %1 %2: %3. The file is skipped.</source>
        <translation>%2 lässt sich nicht %1: %3. Die Datei wird übersprungen.</translation>
    </message>
    <message>
        <source>%1 files cannot be converted and are skipped:
</source>
        <translation>%1 Dateien lassen sich nicht konvertieren und werden übersprungen:
</translation>
    </message>
    <message>
        <source>
%1
    cannot %2: %3</source>
        <translation>
%1
    lässt sich nicht %2: %3</translation>
    </message>
</context>
<context>
    <name>kavel::ConversionList</name>
    <message>
        <source>not a media file</source>
        <translation>keine Mediendatei</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>Datei nicht vorhanden</translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation>nicht lesbar (%1)</translation>
    </message>
    <message>
        <source>the name is not valid UTF-8 text</source>
        <translation>der Name ist kein gültiger UTF-8-Text</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>already in the list</source>
        <translation>bereits in der Liste</translation>
    </message>
</context>
<context>
    <name>kavel::ConversionListModel</name>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Trimmed Length</source>
        <translation>Gekürzte Länge</translation>
    </message>
    <message>
        <source>Destination File</source>
        <translation>Zieldatei</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Incomplete</source>
        <translation>Unvollständig</translation>
    </message>
    <message>
        <source>No edits</source>
        <translation>Keine Bearbeitungen</translation>
    </message>
    <message>
        <source>Reading the file&apos;s tracks...</source>
        <translation>Die Spuren der Datei werden gelesen …</translation>
    </message>
</context>
<context>
    <name>kavel::CopyEditsDialog</name>
    <message>
        <source>Copy edits</source>
        <translation>Bearbeitungen kopieren</translation>
    </message>
    <message>
        <source>Copy these edits of %1:</source>
        <translation>Diese Bearbeitungen von %1 kopieren:</translation>
    </message>
    <message>
        <source>&amp;Trim</source>
        <translation>&amp;Kürzen</translation>
    </message>
    <message>
        <source>&amp;Crop</source>
        <translation>&amp;Zuschneiden</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>Zoo&amp;m</translation>
    </message>
    <message>
        <source>&amp;Watermarks</source>
        <translation>&amp;Wasserzeichen</translation>
    </message>
    <message>
        <source>&amp;Effects</source>
        <translation>&amp;Effekte</translation>
    </message>
    <message>
        <source>T&amp;racks, subtitles and quality</source>
        <translation>Sp&amp;uren, Untertitel und Qualität</translation>
    </message>
</context>
<context>
    <name>kavel::CoverWindow</name>
    <message>
        <source>Converts video and audio for phones, players and discs</source>
        <translation>Konvertiert Video und Audio für Telefone, Player und Discs</translation>
    </message>
    <message>
        <source>Starting...</source>
        <translation>Wird gestartet …</translation>
    </message>
</context>
<context>
    <name>kavel::CropWindow</name>
    <message>
        <source>the crop (%1 up, %2 down, %3 left, %4 right) leaves no picture of %5x%6</source>
        <translation>der Zuschnitt (%1 oben, %2 unten, %3 links, %4 rechts) lässt von %5x%6 kein Bild übrig</translation>
    </message>
    <message>
        <source>The file has no pictures: there is nothing to crop.</source>
        <translation>Die Datei enthält keine Bilder: Es gibt nichts zuzuschneiden.</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschneiden</translation>
    </message>
    <message>
        <source>Crop preview</source>
        <translation>Vorschau des Zuschnitts</translation>
    </message>
    <message>
        <source> px</source>
        <translation> px</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Crop Size</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>&amp;Oben</translation>
    </message>
    <message>
        <source>Do&amp;wn</source>
        <translation>&amp;Unten</translation>
    </message>
    <message>
        <source>&amp;Left</source>
        <translation>&amp;Links</translation>
    </message>
    <message>
        <source>R&amp;ight</source>
        <translation>&amp;Rechts</translation>
    </message>
    <message>
        <source>Re&amp;set</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>De&amp;tect</source>
        <translation>&amp;Erkennen</translation>
    </message>
    <message>
        <source>Detect black borders</source>
        <translation>Schwarze Ränder erkennen</translation>
    </message>
    <message>
        <source>Crop the black bars along the picture&apos;s edges</source>
        <translation>Die schwarzen Balken an den Bildrändern abschneiden</translation>
    </message>
    <message>
        <source>Detected borders</source>
        <translation>Erkannte Ränder</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Letterbox</source>
        <translation>Letterbox</translation>
    </message>
    <message>
        <source>Source File</source>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Length:</source>
        <translation>Länge:</translation>
    </message>
    <message>
        <source>Source File:</source>
        <translation>Quelldatei:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Zoom:</source>
        <translation>Zoo&amp;m:</translation>
    </message>
    <message>
        <source>Looking for black borders...</source>
        <translation>Schwarze Ränder werden gesucht …</translation>
    </message>
    <message>
        <source>Could not look for borders: %1</source>
        <translation>Ränder konnten nicht gesucht werden: %1</translation>
    </message>
    <message>
        <source>No black borders found</source>
        <translation>Keine schwarzen Ränder gefunden</translation>
    </message>
    <message>
        <source>The borders found leave no picture</source>
        <translation>Die gefundenen Ränder lassen kein Bild übrig</translation>
    </message>
    <message>
        <source>Black borders: %1 up, %2 down, %3 left, %4 right</source>
        <translation>Schwarze Ränder: %1 oben, %2 unten, %3 links, %4 rechts</translation>
    </message>
</context>
<context>
    <name>kavel::DesktopServices</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The desktop could not open %1</source>
        <translation>Die Arbeitsumgebung konnte %1 nicht öffnen</translation>
    </message>
</context>
<context>
    <name>kavel::DirectoryChooser</name>
    <message>
        <source>Browse</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Please select an output directory:</source>
        <translation>Bitte wählen Sie einen Zielordner:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>kavel::EditorWindow</name>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Apply to the %1 selected files</source>
        <translation>Auf die %1 ausgewählten Dateien anwenden</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Could not open &quot;%1&quot;: %2</source>
        <translation>„%1“ konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Seek bar</source>
        <translation>Positionsleiste</translation>
    </message>
    <message>
        <source>play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>Pause</translation>
    </message>
</context>
<context>
    <name>kavel::FileInfoDialog</name>
    <message>
        <source>%1 Second</source>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source> (turned %1°)</source>
        <translation> (um %1° gedreht)</translation>
    </message>
    <message>
        <source> (%1x%2 stored)</source>
        <translation> (%1x%2 gespeichert)</translation>
    </message>
    <message>
        <source> (cover picture)</source>
        <translation> (Titelbild)</translation>
    </message>
    <message>
        <source>File information</source>
        <translation>Dateiinformationen</translation>
    </message>
    <message>
        <source>File Name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Container:</source>
        <translation>Container:</translation>
    </message>
    <message>
        <source>Container</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>Video </source>
        <translation>Video </translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>&amp;Tracks:</source>
        <translation>&amp;Spuren:</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Video format</source>
        <translation>Videoformat</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>Bit Rate:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>Video bit rate</source>
        <translation>Video-Bitrate</translation>
    </message>
    <message>
        <source>Frame Rate:</source>
        <translation>Bildrate:</translation>
    </message>
    <message>
        <source>Frame rate</source>
        <translation>Bildrate</translation>
    </message>
    <message>
        <source>Total Frame:</source>
        <translation>Bilder gesamt:</translation>
    </message>
    <message>
        <source>Total frames</source>
        <translation>Bilder gesamt</translation>
    </message>
    <message>
        <source>Colour:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Colour description</source>
        <translation>Farbbeschreibung</translation>
    </message>
    <message>
        <source>Audio format</source>
        <translation>Audioformat</translation>
    </message>
    <message>
        <source>Audio bit rate</source>
        <translation>Audio-Bitrate</translation>
    </message>
    <message>
        <source>Sample Rate:</source>
        <translation>Abtastrate:</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Kanäle</translation>
    </message>
</context>
<context>
    <name>kavel::FileListArea</name>
    <message>
        <source>Files to convert</source>
        <translation>Zu konvertierende Dateien</translation>
    </message>
    <message>
        <source>1 file was not added:
</source>
        <translation>1 Datei wurde nicht hinzugefügt:
</translation>
    </message>
    <message>
        <source>%1 files were not added:
</source>
        <translation>%1 Dateien wurden nicht hinzugefügt:
</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The list cannot be kept for the next start: %1</source>
        <translation>Die Liste kann nicht für den nächsten Start aufbewahrt werden: %1</translation>
    </message>
</context>
<context>
    <name>kavel::FormatArea</name>
    <message>
        <source>Output Format:</source>
        <translation>Ausgabeformat:</translation>
    </message>
    <message>
        <source>Video Options</source>
        <translation>Videooptionen</translation>
    </message>
    <message>
        <source>Audio Options</source>
        <translation>Audiooptionen</translation>
    </message>
</context>
<context>
    <name>kavel::FormatPicker</name>
    <message>
        <source>Output Format</source>
        <translation>Ausgabeformat</translation>
    </message>
    <message>
        <source>Output format list</source>
        <translation>Liste der Ausgabeformate</translation>
    </message>
    <message>
        <source>Apple iPod</source>
        <translation>Apple iPod</translation>
    </message>
    <message>
        <source>Apple iPhone</source>
        <translation>Apple iPhone</translation>
    </message>
    <message>
        <source>Apple TV</source>
        <translation>Apple TV</translation>
    </message>
    <message>
        <source>Quick Time Video - MOV</source>
        <translation>QuickTime-Video – MOV</translation>
    </message>
    <message>
        <source>General Video formats</source>
        <translation>Allgemeine Videoformate</translation>
    </message>
    <message>
        <source>General Audio formats</source>
        <translation>Allgemeine Audioformate</translation>
    </message>
    <message>
        <source>Phones, Tablets and Web</source>
        <translation>Telefone, Tablets und Web</translation>
    </message>
</context>
<context>
    <name>kavel::JobBuilder</name>
    <message>
        <source>Error output Video Size.Use the default size 320x240?</source>
        <translation>Ungültige Ausgabe-Bildgröße. Die Standardgröße 320x240 verwenden?</translation>
    </message>
    <message>
        <source>the %1 encoder (%2) takes pictures of %3x%4 at least; this file&apos;s would be %5</source>
        <translation>der %1-Encoder (%2) verlangt Bilder von mindestens %3x%4; diese Datei ergäbe %5</translation>
    </message>
    <message>
        <source>the %1 encoder (%2) takes pictures of %3x%4 at most; this file&apos;s would be %5</source>
        <translation>der %1-Encoder (%2) verlangt Bilder von höchstens %3x%4; diese Datei ergäbe %5</translation>
    </message>
    <message>
        <source>has no sound to convert</source>
        <translation>enthält keinen Ton zum Konvertieren</translation>
    </message>
    <message>
        <source>has no pictures</source>
        <translation>enthält keine Bilder</translation>
    </message>
    <message>
        <source>the FFmpeg libraries lack the encoder &quot;%1&quot;</source>
        <translation>den FFmpeg-Bibliotheken fehlt der Encoder „%1“</translation>
    </message>
    <message>
        <source>the trim starts after the end of the file (%1)</source>
        <translation>die Kürzung beginnt nach dem Ende der Datei (%1)</translation>
    </message>
</context>
<context>
    <name>kavel::ListKeeper</name>
    <message>
        <source>The kept list %1 could not be read (%2).</source>
        <translation>Die aufbewahrte Liste %1 konnte nicht gelesen werden (%2).</translation>
    </message>
    <message>
        <source> It could not be set aside either.</source>
        <translation> Sie konnte auch nicht beiseitegelegt werden.</translation>
    </message>
    <message>
        <source> It was set aside as %1.</source>
        <translation> Sie wurde als %1 beiseitegelegt.</translation>
    </message>
    <message>
        <source> The list starts empty.</source>
        <translation> Die Liste beginnt leer.</translation>
    </message>
    <message>
        <source>1 file of the kept list is gone and was left out:
</source>
        <translation>1 Datei der aufbewahrten Liste fehlt und wurde ausgelassen:
</translation>
    </message>
    <message>
        <source>%1 files of the kept list are gone and were left out:
</source>
        <translation>%1 Dateien der aufbewahrten Liste fehlen und wurden ausgelassen:
</translation>
    </message>
    <message>
        <source>the program ended while this file was converted</source>
        <translation>das Programm wurde beendet, während diese Datei konvertiert wurde</translation>
    </message>
</context>
<context>
    <name>kavel::MainWindow</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>capture image</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>Lee&amp;ren</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Profil</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Crop</source>
        <translation>Zuschnei&amp;den</translation>
    </message>
    <message>
        <source>&amp;Trim</source>
        <translation>&amp;Kürzen</translation>
    </message>
    <message>
        <source>Trac&amp;ks</source>
        <translation>Sp&amp;uren</translation>
    </message>
    <message>
        <source>&amp;Video Effect &amp;&amp; Water Mark</source>
        <translation>&amp;Videoeffekte &amp;&amp; Wasserzeichen</translation>
    </message>
    <message>
        <source>Check &amp;All</source>
        <translation>&amp;Alle ankreuzen</translation>
    </message>
    <message>
        <source>&amp;Uncheck All</source>
        <translation>A&amp;lle Kreuze entfernen</translation>
    </message>
    <message>
        <source>&amp;Reverse Check</source>
        <translation>Kreuze u&amp;mkehren</translation>
    </message>
    <message>
        <source>C&amp;heck</source>
        <translation>A&amp;nkreuzen</translation>
    </message>
    <message>
        <source>U&amp;ncheck</source>
        <translation>Kreuz entfe&amp;rnen</translation>
    </message>
    <message>
        <source>Cop&amp;y edits</source>
        <translation>Bearbeitungen k&amp;opieren</translation>
    </message>
    <message>
        <source>&amp;Paste edits</source>
        <translation>Bearbeitungen ein&amp;fügen</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Preference</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Se&amp;ttings</source>
        <translation>&amp;Profileinstellungen</translation>
    </message>
    <message>
        <source>&amp;Skin</source>
        <translation>&amp;Design</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Web Site</source>
        <translation>&amp;Webseite</translation>
    </message>
    <message>
        <source>&amp;Support and Contact</source>
        <translation>&amp;Support und Kontakt</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>Lee&amp;ren</translation>
    </message>
    <message>
        <source>Video &amp;Information</source>
        <translation>Video&amp;informationen</translation>
    </message>
    <message>
        <source>Do you really want to exit?</source>
        <translation>Wollen Sie das Programm wirklich beenden?</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <comment>tool bar</comment>
        <translation>&amp;Anfügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <comment>tool bar</comment>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <comment>tool bar</comment>
        <translation>&amp;Editieren</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <comment>tool bar</comment>
        <translation>Beende&amp;n</translation>
    </message>
</context>
<context>
    <name>kavel::NewsFeed</name>
    <message>
        <source>Do you want to upgrade to %1 %2 now?</source>
        <translation>Wollen Sie jetzt auf %1 %2 aktualisieren?</translation>
    </message>
    <message>
        <source>This build of the program has no installer page to download the new version from, so the program keeps running.</source>
        <translation>Dieser Build des Programms kennt keine Installationsseite, von der die neue Version geladen werden kann; das Programm läuft daher weiter.</translation>
    </message>
    <message>
        <source>The desktop could not open the installer page %1, so the program keeps running.</source>
        <translation>Die Arbeitsumgebung konnte die Installationsseite %1 nicht öffnen; das Programm läuft daher weiter.</translation>
    </message>
    <message>
        <source>New to %1? The help shows a whole conversion step by step.</source>
        <translation>Neu bei %1? Die Hilfe zeigt eine ganze Konvertierung Schritt für Schritt.</translation>
    </message>
    <message>
        <source>News, updates and answers to common questions: visit the %1 web site.</source>
        <translation>Neuigkeiten, Updates und Antworten auf häufige Fragen: Besuchen Sie die Webseite von %1.</translation>
    </message>
    <message>
        <source>Tip: only checked rows are converted. Uncheck a file to keep it in the list for later.</source>
        <translation>Tipp: Nur angekreuzte Zeilen werden konvertiert. Entfernen Sie das Kreuz einer Datei, um sie für später in der Liste zu behalten.</translation>
    </message>
    <message>
        <source>Tip: Pause keeps the file being converted; Resume carries on where it stopped.</source>
        <translation>Tipp: Pause hält die laufende Konvertierung an; Fortsetzen macht dort weiter, wo sie stehen blieb.</translation>
    </message>
    <message>
        <source>Tip: for a long batch, let the computer shut down after the last file.</source>
        <translation>Tipp: Lassen Sie den Computer bei einem langen Stapel nach der letzten Datei herunterfahren.</translation>
    </message>
    <message>
        <source>Tip: trim, crop and add a watermark from the Edit menu before you press Start.</source>
        <translation>Tipp: Kürzen, zuschneiden und Wasserzeichen hinzufügen können Sie im Menü „Editieren“, bevor Sie auf „Start“ drücken.</translation>
    </message>
    <message>
        <source>Tip: the snapshot button of the progress window saves the picture being converted.</source>
        <translation>Tipp: Die Schnappschuss-Schaltfläche im Fortschrittsfenster speichert das Bild, das gerade konvertiert wird.</translation>
    </message>
</context>
<context>
    <name>kavel::OutputFolderRow</name>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Der Ordner %1 existiert nicht.</translation>
    </message>
    <message>
        <source>Output Directory:</source>
        <translation>Zielordner:</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>kavel::OutputNaming</name>
    <message>
        <source>Cannot create output directory %1: %2</source>
        <translation>Der Zielordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Cannot create output directory: %1. It will create default directory %2!</source>
        <translation>Der Zielordner %1 kann nicht angelegt werden. Stattdessen wird der Standardordner %2 angelegt!</translation>
    </message>
    <message>
        <source>the name is not valid UTF-8 text</source>
        <translation>der Name ist kein gültiger UTF-8-Text</translation>
    </message>
    <message>
        <source>no folder given</source>
        <translation>kein Ordner angegeben</translation>
    </message>
</context>
<context>
    <name>kavel::ParameterEditor</name>
    <message>
        <source>Frame Size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>Encoder:</source>
        <translation>Encoder:</translation>
    </message>
    <message>
        <source>BitRate (Kbps):</source>
        <translation>Bitrate (kbit/s):</translation>
    </message>
    <message>
        <source>FrameRate (Fps):</source>
        <translation>Bildrate (fps):</translation>
    </message>
    <message>
        <source>Zoom:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>SampleRate (Hz):</source>
        <translation>Abtastrate (Hz):</translation>
    </message>
    <message>
        <source>Channel:</source>
        <translation>Kanäle:</translation>
    </message>
    <message>
        <source>Volume:</source>
        <translation>Lautstärke:</translation>
    </message>
    <message>
        <source>Frame Size is not a valid value!</source>
        <translation>Die Bildgröße ist kein gültiger Wert!</translation>
    </message>
    <message>
        <source>Frame Size must be a multiple of 2.</source>
        <translation>Die Bildgröße muss ein Vielfaches von 2 sein.</translation>
    </message>
    <message>
        <source>The correct value:</source>
        <translation>Der richtige Wert:</translation>
    </message>
    <message>
        <source>Video BitRate is not a valid value!</source>
        <translation>Die Video-Bitrate ist kein gültiger Wert!</translation>
    </message>
    <message>
        <source>Audio SampleRate is not a valid value!</source>
        <translation>Die Audio-Abtastrate ist kein gültiger Wert!</translation>
    </message>
    <message>
        <source>Audio BitRate is not a valid value!</source>
        <translation>Die Audio-Bitrate ist kein gültiger Wert!</translation>
    </message>
    <message>
        <source>Please enter numerical.</source>
        <translation>Bitte geben Sie eine Zahl ein.</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Letterbox</source>
        <translation>Letterbox</translation>
    </message>
    <message>
        <source>Pan and Scan</source>
        <translation>Pan &amp; Scan</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Letter Box</source>
        <translation>Letterbox</translation>
    </message>
    <message>
        <source>Video Options</source>
        <translation>Videooptionen</translation>
    </message>
    <message>
        <source>Audio Options</source>
        <translation>Audiooptionen</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
</context>
<context>
    <name>kavel::PreferenceDialog</name>
    <message>
        <source>Preference</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Sna&amp;pshot folder:</source>
        <translation>Ordner für Schna&amp;ppschüsse:</translation>
    </message>
    <message>
        <source>Snapshot folder</source>
        <translation>Ordner für Schnappschüsse</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Wählen</translation>
    </message>
    <message>
        <source>Snapshot size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>&amp;Full Size</source>
        <translation>&amp;Volle Größe</translation>
    </message>
    <message>
        <source>&amp;Small Size</source>
        <translation>&amp;Kleine Größe</translation>
    </message>
    <message>
        <source>Snapshot format:</source>
        <translation>Bildformat:</translation>
    </message>
    <message>
        <source>B&amp;MP</source>
        <translation>B&amp;MP</translation>
    </message>
    <message>
        <source>&amp;JPG</source>
        <translation>&amp;JPG</translation>
    </message>
    <message>
        <source>Jpg Compression &amp;Quality:</source>
        <translation>JPG-Kompressions&amp;qualität:</translation>
    </message>
    <message>
        <source>Jpg compression quality</source>
        <translation>JPG-Kompressionsqualität</translation>
    </message>
    <message>
        <source>(The higher the value, the better the image quality.)</source>
        <translation>(Je höher der Wert, desto besser die Bildqualität.)</translation>
    </message>
    <message>
        <source>Work priority</source>
        <translation>Arbeitspriorität</translation>
    </message>
    <message>
        <source>&amp;Idle</source>
        <translation>&amp;Leerlauf</translation>
    </message>
    <message>
        <source>&amp;Normal</source>
        <translation>&amp;Normal</translation>
    </message>
    <message>
        <source>&amp;Lower</source>
        <translation>Niedri&amp;ger</translation>
    </message>
    <message>
        <source>Lo&amp;west</source>
        <translation>Ni&amp;edrigste</translation>
    </message>
    <message>
        <source>Files con&amp;verted at once:</source>
        <translation>Gleichzei&amp;tig konvertierte Dateien:</translation>
    </message>
    <message>
        <source>Files converted at once</source>
        <translation>Gleichzeitig konvertierte Dateien</translation>
    </message>
    <message>
        <source>Automatic: as many as keep every processor busy, within the memory</source>
        <translation>Automatisch: so viele, wie alle Prozessoren auslasten, im Rahmen des Speichers</translation>
    </message>
    <message>
        <source>Chec&amp;k for news and new versions at start</source>
        <translation>Beim Start nach Ne&amp;uigkeiten und neuen Versionen suchen</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Unavailable: this build of the program has no news feed address.</source>
        <translation>Nicht verfügbar: Build ohne Adresse für Neuigkeiten.</translation>
    </message>
    <message>
        <source>Keep the computer &amp;awake while converting</source>
        <translation>&amp;Rechner beim Konvertieren wach halten</translation>
    </message>
    <message>
        <source>No&amp;tify me when a run ends while the window is in the background</source>
        <translation>&amp;Benachrichtigen, wenn die Konvertierung im Hintergrund endet</translation>
    </message>
</context>
<context>
    <name>kavel::PreferenceModel</name>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
</context>
<context>
    <name>kavel::PreviewPane</name>
    <message>
        <source>Cannot play the file:
%1</source>
        <translation>Die Datei kann nicht abgespielt werden:
%1</translation>
    </message>
    <message>
        <source>Preview picture</source>
        <translation>Vorschaubild</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Capture image</source>
        <translation>Schnappschuss</translation>
    </message>
    <message>
        <source>Preview position</source>
        <translation>Position der Vorschau</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>kavel::ProgressWindow</name>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>%1 fps</source>
        <translation>%1 fps</translation>
    </message>
    <message>
        <source>%1× real time</source>
        <translation>%1× Echtzeit</translation>
    </message>
    <message>
        <source>%1 for this file</source>
        <translation>%1 für diese Datei</translation>
    </message>
    <message>
        <source>%1 for all</source>
        <translation>%1 für alle</translation>
    </message>
    <message>
        <source>%1 of %2 done</source>
        <translation>%1 von %2 fertig</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>, %1 running, %2 waiting</source>
        <translation>, %1 laufend, %2 wartend</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Current time</source>
        <translation>Aktuelle Zeit</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Restzeit</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Elapsed</source>
        <translation>Vergangen</translation>
    </message>
    <message>
        <source>Running files</source>
        <translation>Laufende Dateien</translation>
    </message>
    <message>
        <source>The file picked here is the one on show</source>
        <translation>Die hier gewählte Datei wird angezeigt</translation>
    </message>
    <message>
        <source>R&amp;unning files:</source>
        <translation>La&amp;ufende Dateien:</translation>
    </message>
    <message>
        <source>Progress of this file</source>
        <translation>Fortschritt dieser Datei</translation>
    </message>
    <message>
        <source>Shut down computer after conversion</source>
        <translation>Computer nach der Konvertierung herunterfahren</translation>
    </message>
    <message>
        <source>Open the output folder after conversion</source>
        <translation>Zielordner nach der Konvertierung öffnen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save snapshot picture</source>
        <translation>Schnappschuss speichern</translation>
    </message>
    <message>
        <source>Current Time:</source>
        <translation>Aktuelle Zeit:</translation>
    </message>
    <message>
        <source>Length:</source>
        <translation>Länge:</translation>
    </message>
    <message>
        <source>File Size:</source>
        <translation>Dateigröße:</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation>Restzeit:</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Dateien:</translation>
    </message>
    <message>
        <source>Elapsed:</source>
        <translation>Vergangen:</translation>
    </message>
    <message>
        <source>Stop converting?</source>
        <translation>Konvertierung abbrechen?</translation>
    </message>
</context>
<context>
    <name>kavel::Prompter</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Input Error!</source>
        <translation>Eingabefehler!</translation>
    </message>
</context>
<context>
    <name>kavel::RowEdits</name>
    <message>
        <source>Trim: from %1 for %2</source>
        <translation>Kürzen: ab %1 für %2</translation>
    </message>
    <message>
        <source>Trim: from %1 to the end</source>
        <translation>Kürzen: ab %1 bis zum Ende</translation>
    </message>
    <message>
        <source>Crop: </source>
        <translation>Zuschneiden: </translation>
    </message>
    <message>
        <source>top %1, left %2, bottom %3, right %4</source>
        <translation>oben %1, links %2, unten %3, rechts %4</translation>
    </message>
    <message>
        <source>text &quot;%1&quot; at %2, %3</source>
        <translation>Text „%1“ bei %2, %3</translation>
    </message>
    <message>
        <source>picture %1 at %2, %3</source>
        <translation>Bild %1 bei %2, %3</translation>
    </message>
    <message>
        <source>Watermark: %1</source>
        <translation>Wasserzeichen: %1</translation>
    </message>
    <message>
        <source>Effects: brightness %1, contrast %2, saturation %3, exposure %4</source>
        <translation>Effekte: Helligkeit %1, Kontrast %2, Sättigung %3, Belichtung %4</translation>
    </message>
    <message>
        <source>it starts at %1, not before the file&apos;s end at %2</source>
        <translation>sie beginnt bei %1, nicht vor dem Dateiende bei %2</translation>
    </message>
    <message>
        <source>it ends at %1, beyond the file&apos;s length %2</source>
        <translation>sie endet bei %1, nach der Dateilänge %2</translation>
    </message>
    <message>
        <source>the file has no pictures to crop</source>
        <translation>die Datei enthält keine Bilder zum Zuschneiden</translation>
    </message>
    <message>
        <source>it leaves no picture of %1x%2</source>
        <translation>er lässt von %1x%2 kein Bild übrig</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Kürzung</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Watermark</source>
        <translation>Wasserzeichen</translation>
    </message>
    <message>
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <source>1 edit was not applied:
</source>
        <translation>1 Bearbeitung wurde nicht übernommen:
</translation>
    </message>
    <message>
        <source>%1 edits were not applied:
</source>
        <translation>%1 Bearbeitungen wurden nicht übernommen:
</translation>
    </message>
    <message>
        <source>
%1
    the %2: %3</source>
        <translation>
%1
    %2: %3</translation>
    </message>
</context>
<context>
    <name>kavel::RunController</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Cancelled; the partial output kept holds less than its source:
</source>
        <translation>Abgebrochen; die behaltene Teilausgabe enthält weniger als ihre Quelle:
</translation>
    </message>
    <message>
        <source>1 of %1 files could not be converted:
</source>
        <translation>1 von %1 Dateien konnte nicht konvertiert werden:
</translation>
    </message>
    <message>
        <source>%1 of %2 files could not be converted:
</source>
        <translation>%1 von %2 Dateien konnten nicht konvertiert werden:
</translation>
    </message>
</context>
<context>
    <name>kavel::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Profileinstellungen</translation>
    </message>
    <message>
        <source>Output Format:</source>
        <translation>Ausgabeformat:</translation>
    </message>
    <message>
        <source>HDR</source>
        <translation>HDR</translation>
    </message>
    <message>
        <source>&amp;HDR:</source>
        <translation>&amp;HDR:</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>kavel::ShutdownCountdown</name>
    <message>
        <source>the system bus is not available (%1)</source>
        <translation>der Systembus ist nicht verfügbar (%1)</translation>
    </message>
    <message>
        <source>Shut Down</source>
        <translation>Herunterfahren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message numerus="yes">
        <source>The conversion is done. The computer will shut down in %n seconds.</source>
        <translation>
            <numerusform>Die Konvertierung ist fertig. Der Computer fährt in %n Sekunde herunter.</numerusform>
            <numerusform>Die Konvertierung ist fertig. Der Computer fährt in %n Sekunden herunter.</numerusform>
        </translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The computer could not be shut down: %1</source>
        <translation>Der Computer konnte nicht heruntergefahren werden: %1</translation>
    </message>
</context>
<context>
    <name>kavel::SleepInhibitor</name>
    <message>
        <source>Converting 1 file</source>
        <translation>1 Datei wird konvertiert</translation>
    </message>
    <message>
        <source>Converting %1 files</source>
        <translation>%1 Dateien werden konvertiert</translation>
    </message>
</context>
<context>
    <name>kavel::SnapshotWriter</name>
    <message>
        <source>the picture is empty</source>
        <translation>das Bild ist leer</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Cannot create output directory: %1. It will create default directory %2!</source>
        <translation>Der Zielordner %1 kann nicht angelegt werden. Stattdessen wird der Standardordner %2 angelegt!</translation>
    </message>
    <message>
        <source>Cannot save the snapshot picture:
</source>
        <translation>Der Schnappschuss kann nicht gespeichert werden:
</translation>
    </message>
</context>
<context>
    <name>kavel::Theme</name>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Violett</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Light blue</source>
        <translation>Hellblau</translation>
    </message>
</context>
<context>
    <name>kavel::ToolWindows</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
</context>
<context>
    <name>kavel::TracksDialog</name>
    <message>
        <source>Keep as soft subtitles</source>
        <translation>Als zuschaltbare Untertitel behalten</translation>
    </message>
    <message>
        <source>Burn one into the pictures</source>
        <translation>Eine Spur in die Bilder einbrennen</translation>
    </message>
    <message>
        <source>No subtitles</source>
        <translation>Keine Untertitel</translation>
    </message>
    <message>
        <source>the default audio track</source>
        <translation>die Standard-Tonspur</translation>
    </message>
    <message>
        <source>audio track %1</source>
        <translation>Tonspur %1</translation>
    </message>
    <message>
        <source>audio tracks %1</source>
        <translation>Tonspuren %1</translation>
    </message>
    <message>
        <source>soft subtitles kept</source>
        <translation>zuschaltbare Untertitel behalten</translation>
    </message>
    <message>
        <source>the default subtitle track burned in</source>
        <translation>die Standard-Untertitelspur eingebrannt</translation>
    </message>
    <message>
        <source>subtitle track %1 burned in</source>
        <translation>Untertitelspur %1 eingebrannt</translation>
    </message>
    <message>
        <source>no subtitles</source>
        <translation>keine Untertitel</translation>
    </message>
    <message>
        <source>subtitles as the profile writes them</source>
        <translation>Untertitel, wie das Profil sie schreibt</translation>
    </message>
    <message>
        <source>quality %1</source>
        <translation>Qualität %1</translation>
    </message>
    <message>
        <source>Writes %1</source>
        <translation>Schreibt %1</translation>
    </message>
    <message>
        <source>Please select a file first.</source>
        <translation>Bitte wählen Sie zuerst eine Datei.</translation>
    </message>
    <message>
        <source>Writes no sound</source>
        <translation>Schreibt keinen Ton</translation>
    </message>
    <message>
        <source>; the file has no subtitles.</source>
        <translation>; die Datei enthält keine Untertitel.</translation>
    </message>
    <message>
        <source>; no subtitles: the .%1 file takes none of these.</source>
        <translation>; keine Untertitel: Die .%1-Datei nimmt keine davon auf.</translation>
    </message>
    <message>
        <source>; keeps %1 as soft subtitles.</source>
        <translation>; behält %1 als zuschaltbare Untertitel.</translation>
    </message>
    <message>
        <source>; burns %1 into the pictures.</source>
        <translation>; brennt %1 in die Bilder ein.</translation>
    </message>
    <message>
        <source>; no subtitles.</source>
        <translation>; keine Untertitel.</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>
Destination size: about %1 at %2 kbit/s.</source>
        <translation>
Zielgröße: etwa %1 bei %2 kbit/s.</translation>
    </message>
    <message>
        <source>Tracks</source>
        <translation>Spuren</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>&amp;Audio tracks:</source>
        <translation>&amp;Tonspuren:</translation>
    </message>
    <message>
        <source>Audio tracks</source>
        <translation>Tonspuren</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>&amp;Subtitles:</source>
        <translation>&amp;Untertitel:</translation>
    </message>
    <message>
        <source>Subtitle track to burn in</source>
        <translation>Einzubrennende Untertitelspur</translation>
    </message>
    <message>
        <source>&amp;Burn in:</source>
        <translation>&amp;Einbrennen:</translation>
    </message>
    <message>
        <source>What the row writes</source>
        <translation>Was die Zeile schreibt</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>
Destination size: only an estimate, the pictures are converted at quality %1.</source>
        <translation>
Zielgröße: nur eine Schätzung, die Bilder werden mit Qualität %1 konvertiert.</translation>
    </message>
</context>
<context>
    <name>kavel::TrimWindow</name>
    <message>
        <source>The start must lie before the end of the file (%1).</source>
        <translation>Der Anfang muss vor dem Ende der Datei liegen (%1).</translation>
    </message>
    <message>
        <source>The start must come before the end (%1).</source>
        <translation>Der Anfang muss vor dem Ende liegen (%1).</translation>
    </message>
    <message>
        <source>The end must lie within the file, which is %1 long.</source>
        <translation>Das Ende muss innerhalb der Datei liegen, die %1 lang ist.</translation>
    </message>
    <message>
        <source>The end must come after the start (%1).</source>
        <translation>Das Ende muss nach dem Anfang liegen (%1).</translation>
    </message>
    <message>
        <source>Type the time as HH:MM:SS.mmm, for example 00:01:30.500.</source>
        <translation>Geben Sie die Zeit als HH:MM:SS.mmm ein, zum Beispiel 00:01:30.500.</translation>
    </message>
    <message>
        <source>Time:    %1</source>
        <translation>Zeit:    %1</translation>
    </message>
    <message>
        <source>Duration:    %1</source>
        <translation>Dauer:    %1</translation>
    </message>
    <message>
        <source>Trim</source>
        <translation>Kürzen</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Preview picture</source>
        <translation>Vorschaubild</translation>
    </message>
    <message>
        <source>Play Time</source>
        <translation>Wiedergabezeit</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Source Name:</source>
        <translation>Quelldatei:</translation>
    </message>
    <message>
        <source>Source Name</source>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Trim length</source>
        <translation>Gekürzte Länge</translation>
    </message>
    <message>
        <source>Type the start as HH:MM:SS.mmm and press Enter</source>
        <translation>Anfang als HH:MM:SS.mmm eingeben und Eingabe drücken</translation>
    </message>
    <message>
        <source>Type the end as HH:MM:SS.mmm and press Enter</source>
        <translation>Ende als HH:MM:SS.mmm eingeben und Eingabe drücken</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Set start time (I)</source>
        <translation>Startzeit setzen (I)</translation>
    </message>
    <message>
        <source>Set the start to the picture on show (the key I does the same)</source>
        <translation>Den Anfang auf das angezeigte Bild setzen (die Taste I tut dasselbe)</translation>
    </message>
    <message>
        <source>O&amp;k</source>
        <translation>O&amp;K</translation>
    </message>
    <message>
        <source>Set end time (O)</source>
        <translation>Endzeit setzen (O)</translation>
    </message>
    <message>
        <source>Set the end to the picture on show (the key O does the same)</source>
        <translation>Das Ende auf das angezeigte Bild setzen (die Taste O tut dasselbe)</translation>
    </message>
    <message>
        <source>Set &amp;Start Time:</source>
        <translation>&amp;Startzeit setzen:</translation>
    </message>
    <message>
        <source>Set &amp;End Time:</source>
        <translation>&amp;Endzeit setzen:</translation>
    </message>
    <message>
        <source>Trim Length:</source>
        <translation>Gekürzte Länge:</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>Stan&amp;dard</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be taken: %2</source>
        <translation>„%1“ ist nicht möglich: %2</translation>
    </message>
</context>
<context>
    <name>kavel::UpdateNotice</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>New Version Available for Download</source>
        <translation>Neue Version zum Herunterladen verfügbar</translation>
    </message>
</context>
<context>
    <name>kavel::WatermarkModel</name>
    <message>
        <source>Pictures (*.bmp *.png *.jpg *.jpeg);;Bitmap files (*.bmp);;PNG files (*.png);;JPEG files (*.jpg *.jpeg)</source>
        <translation>Bilder (*.bmp *.png *.jpg *.jpeg);;Bitmap-Dateien (*.bmp);;PNG-Dateien (*.png);;JPEG-Dateien (*.jpg *.jpeg)</translation>
    </message>
</context>
<context>
    <name>kavel::WatermarkWindow</name>
    <message>
        <source>Water Mark  </source>
        <translation>Wasserzeichen  </translation>
    </message>
    <message>
        <source>Watermark</source>
        <translation>Wasserzeichen</translation>
    </message>
    <message>
        <source>Duration:    %1</source>
        <translation>Dauer:    %1</translation>
    </message>
    <message>
        <source>Time:    %1</source>
        <translation>Zeit:    %1</translation>
    </message>
    <message>
        <source>Source Preview</source>
        <translation>Vorschau der Quelle</translation>
    </message>
    <message>
        <source>Preview picture</source>
        <translation>Vorschaubild</translation>
    </message>
    <message>
        <source>Seek bar</source>
        <translation>Positionsleiste</translation>
    </message>
    <message>
        <source>Play Time</source>
        <translation>Wiedergabezeit</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Effect</source>
        <translation>&amp;Effekt</translation>
    </message>
    <message>
        <source>Add &amp;Text</source>
        <translation>&amp;Text hinzufügen</translation>
    </message>
    <message>
        <source>Add I&amp;mage</source>
        <translation>&amp;Bild hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>%1 value</source>
        <translation>%1 (Wert)</translation>
    </message>
    <message>
        <source>&amp;Brightness:</source>
        <translation>&amp;Helligkeit:</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Co&amp;ntrast:</source>
        <translation>&amp;Kontrast:</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>&amp;Saturation:</source>
        <translation>&amp;Sättigung:</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>E&amp;xposure:</source>
        <translation>Bel&amp;ichtung:</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>&amp;Process  Added Text</source>
        <translation>Hinzugefügten Text &amp;verarbeiten</translation>
    </message>
    <message>
        <source>Process added text</source>
        <translation>Hinzugefügten Text verarbeiten</translation>
    </message>
    <message>
        <source>Process  Added &amp;Image</source>
        <translation>Hinzugefügtes Bild verarbeite&amp;n</translation>
    </message>
    <message>
        <source>Process added image</source>
        <translation>Hinzugefügtes Bild verarbeiten</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset effects</source>
        <translation>Effekte zurücksetzen</translation>
    </message>
    <message>
        <source>Watermark text</source>
        <translation>Text des Wasserzeichens</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schriftart</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Font colour</source>
        <translation>Schriftfarbe</translation>
    </message>
    <message>
        <source>&amp;Bold</source>
        <translation>&amp;Fett</translation>
    </message>
    <message>
        <source>&amp;Italic</source>
        <translation>&amp;Kursiv</translation>
    </message>
    <message>
        <source>&amp;Underline</source>
        <translation>&amp;Unterstrichen</translation>
    </message>
    <message>
        <source>Stri&amp;keOut</source>
        <translation>&amp;Durchgestrichen</translation>
    </message>
    <message>
        <source>Text horizontal position</source>
        <translation>Waagrechte Position des Textes</translation>
    </message>
    <message>
        <source>Text horizontal percent</source>
        <translation>Waagrechte Position des Textes in Prozent</translation>
    </message>
    <message>
        <source>Text vertical position</source>
        <translation>Senkrechte Position des Textes</translation>
    </message>
    <message>
        <source>Text vertical percent</source>
        <translation>Senkrechte Position des Textes in Prozent</translation>
    </message>
    <message>
        <source>C&amp;lear Text</source>
        <translation>Text &amp;löschen</translation>
    </message>
    <message>
        <source>Clear text</source>
        <translation>Text löschen</translation>
    </message>
    <message>
        <source>Te&amp;xt:</source>
        <translation>Te&amp;xt:</translation>
    </message>
    <message>
        <source>&amp;Font:</source>
        <translation>&amp;Schriftart:</translation>
    </message>
    <message>
        <source>Font Si&amp;ze:</source>
        <translation>Schrift&amp;größe:</translation>
    </message>
    <message>
        <source>Font Colo&amp;r:</source>
        <translation>Schriftfa&amp;rbe:</translation>
    </message>
    <message>
        <source>Font Style:</source>
        <translation>Schriftstil:</translation>
    </message>
    <message>
        <source>&amp;Horizontal Position:</source>
        <translation>&amp;Waagrechte Position:</translation>
    </message>
    <message>
        <source>&amp;Vertical Position:</source>
        <translation>&amp;Senkrechte Position:</translation>
    </message>
    <message>
        <source>Image file</source>
        <translation>Bilddatei</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>Durch&amp;suchen</translation>
    </message>
    <message>
        <source>Browse for an image</source>
        <translation>Nach einem Bild suchen</translation>
    </message>
    <message>
        <source>Image horizontal position</source>
        <translation>Waagrechte Position des Bildes</translation>
    </message>
    <message>
        <source>Image horizontal percent</source>
        <translation>Waagrechte Position des Bildes in Prozent</translation>
    </message>
    <message>
        <source>Image vertical position</source>
        <translation>Senkrechte Position des Bildes</translation>
    </message>
    <message>
        <source>Image vertical percent</source>
        <translation>Senkrechte Position des Bildes in Prozent</translation>
    </message>
    <message>
        <source>Transparency</source>
        <translation>Transparenz</translation>
    </message>
    <message>
        <source>Transparency value</source>
        <translation>Transparenzwert</translation>
    </message>
    <message>
        <source>Transparent style &amp;1</source>
        <translation>Transparenzstil &amp;1</translation>
    </message>
    <message>
        <source>Transparent style 1</source>
        <translation>Transparenzstil 1</translation>
    </message>
    <message>
        <source>Transparent style &amp;2</source>
        <translation>Transparenzstil &amp;2</translation>
    </message>
    <message>
        <source>Transparent style 2</source>
        <translation>Transparenzstil 2</translation>
    </message>
    <message>
        <source>Cle&amp;ar Image</source>
        <translation>Bild &amp;löschen</translation>
    </message>
    <message>
        <source>Clear image</source>
        <translation>Bild löschen</translation>
    </message>
    <message>
        <source>Ima&amp;ge:</source>
        <translation>Bil&amp;d:</translation>
    </message>
    <message>
        <source>T&amp;ransparency:</source>
        <translation>T&amp;ransparenz:</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Maroon</source>
        <translation>Kastanienbraun</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Olive</source>
        <translation>Oliv</translation>
    </message>
    <message>
        <source>Navy</source>
        <translation>Marineblau</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Violett</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Blaugrün</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Silver</source>
        <translation>Silber</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Lime</source>
        <translation>Hellgrün</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Fuchsia</source>
        <translation>Fuchsia</translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Weiß</translation>
    </message>
</context>
</TS>
