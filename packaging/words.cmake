# The tool's own lines on standard error in every language it speaks, each beside its English:
# the one source of their words, which the build makes into the table that src/run/words.cpp
# looks them up in (generated/word_table.hpp), and packaging/messages.cmake's WORDS name for each
# message. A line without one of its languages, a form of a count missing, or a {part} that
# one language lacks fails the configure step, naming what is missing.
#
# tavrelin_words(ID [COUNT] EN text DE text FR text ES text PL text RU text)
# - text: the line after "tavrelin: " (or the part of one, for the names of missions), UTF-8;
#   {name} is a part the tool puts in (a file, a folder, a number), the same in every language.
# - COUNT: the text follows {count}; each language gives a form for each of its plural forms
#   of whole numbers (CLDR): EN and DE ONE OTHER, FR and ES ONE MANY OTHER (MANY is a round
#   million, "1000000 de missions"), PL and RU ONE FEW MANY.
# - File names, paths and almapNN.alm stay as they are; each language names a folder as
#   Windows does in it, and a directory as its own tools do. French puts a no-break space
#   before a colon, so that a console window never starts a row with it.
# - written's and others_stay's {folder} is last, or last but a colon: a line too long for 80
#   columns is broken before it, and the folder goes on a line of its own.

tavrelin_words(written COUNT
    EN ONE "{count} mission written to {folder}"
       OTHER "{count} missions written to {folder}"
    DE ONE "{count} Mission gespeichert in {folder}"
       OTHER "{count} Missionen gespeichert in {folder}"
    FR ONE "{count} mission enregistrée dans {folder}"
       MANY "{count} de missions enregistrées dans {folder}"
       OTHER "{count} missions enregistrées dans {folder}"
    ES ONE "{count} misión guardada en {folder}"
       MANY "{count} de misiones guardadas en {folder}"
       OTHER "{count} misiones guardadas en {folder}"
    PL ONE "zapisano {count} misję w {folder}"
       FEW "zapisano {count} misje w {folder}"
       MANY "zapisano {count} misji w {folder}"
    RU ONE "{count} миссия сохранена в {folder}"
       FEW "{count} миссии сохранены в {folder}"
       MANY "{count} миссий сохранено в {folder}")

tavrelin_words(no_mission
    EN "{input} holds no mission mark, so no mission was written"
    DE "keine Missionsmarke in {input}, daher keine Mission gespeichert"
    FR "{input} : pas de marque de mission, aucune mission enregistrée"
    ES "{input} no tiene marcas de misión; no se guardó ninguna misión"
    PL "{input} nie ma znaczników misji, więc nie zapisano żadnej misji"
    RU "в {input} нет меток миссий, поэтому ни одна миссия не сохранена")

tavrelin_words(others_kept COUNT
    EN ONE "{folder} keeps {count} mission not from this {input}:"
       OTHER "{folder} keeps {count} missions not from this {input}:"
    DE ONE "in {folder} bleibt {count} Mission, die nicht aus dieser {input} stammt:"
       OTHER "in {folder} bleiben {count} Missionen, die nicht aus dieser {input} stammen:"
    FR ONE "{folder} garde {count} mission qui ne vient pas de ce {input} :"
       MANY "{folder} garde {count} de missions qui ne viennent pas de ce {input} :"
       OTHER "{folder} garde {count} missions qui ne viennent pas de ce {input} :"
    ES ONE "{folder} conserva {count} misión que no es de este {input}:"
       MANY "{folder} conserva {count} de misiones que no son de este {input}:"
       OTHER "{folder} conserva {count} misiones que no son de este {input}:"
    PL ONE "w {folder} pozostaje {count} misja spoza tego {input}:"
       FEW "w {folder} pozostają {count} misje spoza tego {input}:"
       MANY "w {folder} pozostaje {count} misji spoza tego {input}:"
    RU ONE "в {folder} остается {count} миссия не из этого {input}:"
       FEW "в {folder} остаются {count} миссии не из этого {input}:"
       MANY "в {folder} остается {count} миссий не из этого {input}:")

tavrelin_words(others_stay COUNT
    EN ONE "{count} mission not from this {input} stays in {folder}:"
       OTHER "{count} missions not from this {input} stay in {folder}:"
    DE ONE "{count} Mission, die nicht aus dieser {input} stammt, bleibt in {folder}:"
       OTHER "{count} Missionen, die nicht aus dieser {input} stammen, bleiben in {folder}:"
    FR ONE "{count} mission qui ne vient pas de ce {input} reste dans {folder} :"
       MANY "{count} de missions qui ne viennent pas de ce {input} restent dans {folder} :"
       OTHER "{count} missions qui ne viennent pas de ce {input} restent dans {folder} :"
    ES ONE "{count} misión que no es de este {input} sigue en {folder}:"
       MANY "{count} de misiones que no son de este {input} siguen en {folder}:"
       OTHER "{count} misiones que no son de este {input} siguen en {folder}:"
    PL ONE "{count} misja spoza tego {input} pozostaje w {folder}:"
       FEW "{count} misje spoza tego {input} pozostają w {folder}:"
       MANY "{count} misji spoza tego {input} pozostaje w {folder}:"
    RU ONE "{count} миссия не из этого {input} остается в {folder}:"
       FEW "{count} миссии не из этого {input} остаются в {folder}:"
       MANY "{count} миссий не из этого {input} остаются в {folder}:")

tavrelin_words(names_run
    EN "{first} to {last}"
    DE "{first} bis {last}"
    FR "{first} à {last}"
    ES "de {first} a {last}"
    PL "od {first} do {last}"
    RU "с {first} по {last}")

tavrelin_words(names_last
    EN "{names} and {last}"
    DE "{names} und {last}"
    FR "{names} et {last}"
    ES "{names} y {last}"
    PL "{names} i {last}"
    RU "{names} и {last}")

tavrelin_words(names_gaps
    EN "{first} to {last} with gaps"
    DE "{first} bis {last}, mit Lücken"
    FR "{first} à {last}, avec des trous"
    ES "de {first} a {last}, con huecos"
    PL "od {first} do {last}, z lukami"
    RU "с {first} по {last}, с пропусками")

tavrelin_words(no_scenario
    EN "no scenario.res in {directory}"
    DE "keine scenario.res in {directory}"
    FR "aucun scenario.res dans {directory}"
    ES "no hay ningún scenario.res en {directory}"
    PL "brak pliku scenario.res w {directory}"
    RU "нет scenario.res в {directory}")

tavrelin_words(run_from_game
    EN "run this tool from the game's directory, the one with scenario.res"
    DE "starten Sie das Programm im Spielordner, in dem scenario.res liegt"
    FR "lancez cet outil dans le dossier du jeu, où se trouve scenario.res"
    ES "ejecuta esta herramienta en la carpeta del juego, la de scenario.res"
    PL "uruchom to narzędzie w folderze gry, tym z plikiem scenario.res"
    RU "запустите программу из папки игры, где лежит scenario.res")

tavrelin_words(inside_zip
    EN "this tool was started inside its ZIP: unpack the ZIP into the game directory first, the one with scenario.res, and run it there"
    DE "das Programm wurde innerhalb seiner ZIP-Datei gestartet: entpacken Sie die ZIP-Datei zuerst in den Spielordner, in dem scenario.res liegt, und starten Sie es dort"
    FR "cet outil a été lancé depuis son ZIP : extrayez d'abord le ZIP dans le dossier du jeu, où se trouve scenario.res, puis lancez-le depuis ce dossier"
    ES "esta herramienta se inició dentro de su ZIP: primero descomprime el ZIP en la carpeta del juego, la de scenario.res, y ejecútala allí"
    PL "narzędzie uruchomiono wewnątrz jego archiwum ZIP: najpierw rozpakuj archiwum do folderu gry, tego z plikiem scenario.res, i uruchom narzędzie tam"
    RU "программа запущена прямо из ZIP-архива: сначала распакуйте архив в папку игры, где лежит scenario.res, и запустите ее там")

tavrelin_words(reason
    EN "{file}: {reason}"
    DE "{file}: {reason}"
    FR "{file} : {reason}"
    ES "{file}: {reason}"
    PL "{file}: {reason}"
    RU "{file}: {reason}")

tavrelin_words(input_is_folder
    EN "{name} is a folder, not a file"
    DE "{name} ist ein Ordner, keine Datei"
    FR "{name} est un dossier, pas un fichier"
    ES "{name} es una carpeta, no un archivo"
    PL "{name} jest folderem, a nie plikiem"
    RU "{name} является папкой, а не файлом")

tavrelin_words(input_is_directory
    EN "{name} is a directory, not a file"
    DE "{name} ist ein Verzeichnis, keine Datei"
    FR "{name} est un répertoire, pas un fichier"
    ES "{name} es un directorio, no un archivo"
    PL "{name} jest katalogiem, a nie plikiem"
    RU "{name} является каталогом, а не файлом")

tavrelin_words(input_is_fifo
    EN "{name} is a FIFO (a named pipe), not a file"
    DE "{name} ist ein FIFO (eine benannte Pipe), keine Datei"
    FR "{name} est une FIFO (un tube nommé), pas un fichier"
    ES "{name} es un FIFO (una tubería con nombre), no un archivo"
    PL "{name} jest kolejką FIFO (potokiem nazwanym), a nie plikiem"
    RU "{name} является FIFO (именованным каналом), а не файлом")

tavrelin_words(input_is_device
    EN "{name} is a device, not a file"
    DE "{name} ist ein Gerät, keine Datei"
    FR "{name} est un périphérique, pas un fichier"
    ES "{name} es un dispositivo, no un archivo"
    PL "{name} jest urządzeniem, a nie plikiem"
    RU "{name} является устройством, а не файлом")

tavrelin_words(input_is_other
    EN "{name} is not a file"
    DE "{name} ist keine Datei"
    FR "{name} n'est pas un fichier"
    ES "{name} no es un archivo"
    PL "{name} nie jest plikiem"
    RU "{name} не является файлом")

tavrelin_words(links_to_folder
    EN "{name} is a link to a folder, not to a file"
    DE "{name} ist ein Link auf einen Ordner, nicht auf eine Datei"
    FR "{name} est un lien vers un dossier, pas vers un fichier"
    ES "{name} es un enlace a una carpeta, no a un archivo"
    PL "{name} jest łączem do folderu, a nie do pliku"
    RU "{name} является ссылкой на папку, а не на файл")

tavrelin_words(links_to_directory
    EN "{name} is a link to a directory, not to a file"
    DE "{name} ist ein Link auf ein Verzeichnis, nicht auf eine Datei"
    FR "{name} est un lien vers un répertoire, pas vers un fichier"
    ES "{name} es un enlace a un directorio, no a un archivo"
    PL "{name} jest dowiązaniem do katalogu, a nie do pliku"
    RU "{name} является ссылкой на каталог, а не на файл")

tavrelin_words(links_to_fifo
    EN "{name} is a link to a FIFO (a named pipe), not to a file"
    DE "{name} ist ein Link auf ein FIFO (eine benannte Pipe), nicht auf eine Datei"
    FR "{name} est un lien vers une FIFO (un tube nommé), pas vers un fichier"
    ES "{name} es un enlace a un FIFO (una tubería con nombre), no a un archivo"
    PL "{name} jest dowiązaniem do kolejki FIFO (potoku nazwanego), a nie do pliku"
    RU "{name} является ссылкой на FIFO (именованный канал), а не на файл")

tavrelin_words(links_to_device
    EN "{name} is a link to a device, not to a file"
    DE "{name} ist ein Link auf ein Gerät, nicht auf eine Datei"
    FR "{name} est un lien vers un périphérique, pas vers un fichier"
    ES "{name} es un enlace a un dispositivo, no a un archivo"
    PL "{name} jest dowiązaniem do urządzenia, a nie do pliku"
    RU "{name} является ссылкой на устройство, а не на файл")

tavrelin_words(links_to_other
    EN "{name} is a link to something that is not a file"
    DE "{name} ist ein Link auf etwas, das keine Datei ist"
    FR "{name} est un lien vers quelque chose qui n'est pas un fichier"
    ES "{name} es un enlace a algo que no es un archivo"
    PL "{name} jest dowiązaniem do czegoś, co nie jest plikiem"
    RU "{name} является ссылкой на что-то, что не является файлом")

tavrelin_words(links_to_nothing
    EN "{name} is a link to something that does not exist"
    DE "{name} ist ein Link auf etwas, das nicht existiert"
    FR "{name} est un lien vers quelque chose qui n'existe pas"
    ES "{name} es un enlace a algo que no existe"
    PL "{name} jest dowiązaniem do czegoś, co nie istnieje"
    RU "{name} является ссылкой на несуществующий объект")

tavrelin_words(directory_gone
    EN "the directory this tool was started in has been deleted: run it from the game's directory, the one with scenario.res"
    DE "das Verzeichnis, in dem das Programm gestartet wurde, ist gelöscht worden: starten Sie es im Spielverzeichnis, in dem scenario.res liegt"
    FR "le répertoire où cet outil a été lancé a été supprimé : lancez-le dans le répertoire du jeu, où se trouve scenario.res"
    ES "se ha eliminado el directorio en el que se inició esta herramienta: ejecútala en el directorio del juego, el de scenario.res"
    PL "katalog, w którym uruchomiono to narzędzie, został usunięty: uruchom je w katalogu gry, tym z plikiem scenario.res"
    RU "каталог, из которого была запущена программа, удален: запустите ее из каталога игры, где лежит scenario.res")

tavrelin_words(program_files
    EN "Windows lets no program write in {folder}: copy that folder to one of your own, such as C:\\Games, and run this tool in the copy"
    DE "Windows lässt kein Programm in {folder} schreiben: kopieren Sie den Ordner in einen eigenen Ordner wie C:\\Games und starten Sie das Programm in der Kopie"
    FR "Windows ne laisse aucun programme écrire dans {folder} : copiez ce dossier dans un de vos dossiers, par exemple C:\\Games, et lancez cet outil dans la copie"
    ES "Windows no deja que ningún programa escriba en {folder}: copia esa carpeta en una carpeta tuya, como C:\\Games, y ejecuta esta herramienta en la copia"
    PL "Windows nie pozwala programom zapisywać w {folder}: skopiuj ten folder do własnego folderu, np. C:\\Games, i uruchom to narzędzie w kopii"
    RU "Windows не разрешает программам записывать в {folder}: скопируйте эту папку в одну из своих папок, например C:\\Games, и запустите программу в копии")

tavrelin_words(read_only_box
    EN "{file} is read-only, so it was kept: to have it replaced, clear the Read-only box in its Properties and run this tool again"
    DE "{file} ist schreibgeschützt und wurde daher nicht ersetzt: damit die Datei ersetzt wird, entfernen Sie in ihren Eigenschaften den Haken bei \"Schreibgeschützt\" und starten Sie das Programm neu"
    FR "{file} est en lecture seule, il a donc été conservé : pour qu'il soit remplacé, décochez \"Lecture seule\" dans ses Propriétés et relancez cet outil"
    ES "{file} es de solo lectura y se ha conservado: para reemplazarlo, desmarca \"Solo lectura\" en sus Propiedades y vuelve a ejecutar esta herramienta"
    PL "{file} jest tylko do odczytu, więc został zachowany: aby go zastąpić, odznacz \"Tylko do odczytu\" we Właściwościach pliku i uruchom to narzędzie ponownie"
    RU "{file} доступен только для чтения, поэтому он не заменен: чтобы заменить его, снимите флажок \"Только для чтения\" в его свойствах и запустите программу снова")

tavrelin_words(read_only_chmod
    EN "{file} is read-only, so it was kept: to have it replaced, make it writable (chmod u+w {file}) and run this tool again"
    DE "{file} ist schreibgeschützt und wurde daher nicht ersetzt: damit die Datei ersetzt wird, machen Sie sie beschreibbar (chmod u+w {file}) und starten Sie das Programm neu"
    FR "{file} est en lecture seule, il a donc été conservé : pour qu'il soit remplacé, rendez-le accessible en écriture (chmod u+w {file}) et relancez cet outil"
    ES "{file} es de solo lectura y se ha conservado: para reemplazarlo, dale permiso de escritura (chmod u+w {file}) y vuelve a ejecutar esta herramienta"
    PL "{file} jest tylko do odczytu, więc został zachowany: aby go zastąpić, nadaj mu prawo zapisu (chmod u+w {file}) i uruchom to narzędzie ponownie"
    RU "{file} доступен только для чтения, поэтому он не заменен: чтобы заменить его, разрешите запись (chmod u+w {file}) и запустите программу снова")

tavrelin_words(folder_at_mission
    EN "{file} is a folder, not a mission file: move it away or rename it, and run this tool again"
    DE "{file} ist ein Ordner, keine Missionsdatei: verschieben Sie ihn oder benennen Sie ihn um und starten Sie das Programm neu"
    FR "{file} est un dossier, pas un fichier de mission : déplacez-le ou renommez-le, puis relancez cet outil"
    ES "{file} es una carpeta, no un archivo de misión: muévela o cámbiale el nombre y vuelve a ejecutar esta herramienta"
    PL "{file} jest folderem, a nie plikiem misji: przenieś go lub zmień jego nazwę i uruchom to narzędzie ponownie"
    RU "{file} является папкой, а не файлом миссии: переместите или переименуйте ее и запустите программу снова")

tavrelin_words(directory_at_mission
    EN "{file} is a directory, not a mission file: move it away or rename it, and run this tool again"
    DE "{file} ist ein Verzeichnis, keine Missionsdatei: verschieben Sie es oder benennen Sie es um und starten Sie das Programm neu"
    FR "{file} est un répertoire, pas un fichier de mission : déplacez-le ou renommez-le, puis relancez cet outil"
    ES "{file} es un directorio, no un archivo de misión: muévelo o cámbiale el nombre y vuelve a ejecutar esta herramienta"
    PL "{file} jest katalogiem, a nie plikiem misji: przenieś go lub zmień jego nazwę i uruchom to narzędzie ponownie"
    RU "{file} является каталогом, а не файлом миссии: переместите или переименуйте его и запустите программу снова")

tavrelin_words(waiting
    EN "waiting for another run in {folder}"
    DE "warte auf einen anderen Durchlauf in {folder}"
    FR "en attente d'une autre exécution dans {folder}"
    ES "esperando a otra ejecución en {folder}"
    PL "oczekiwanie na inne uruchomienie w {folder}"
    RU "ожидание другого запуска в {folder}")

tavrelin_words(lock_slipping
    EN "{lock}: never stays the file that was locked"
    DE "{lock}: unter diesem Namen bleibt nie die gesperrte Datei"
    FR "{lock} : le fichier verrouillé ne reste jamais sous ce nom"
    ES "{lock}: el archivo bloqueado nunca se queda con ese nombre"
    PL "{lock}: zablokowany plik nigdy nie pozostaje pod tą nazwą"
    RU "{lock}: заблокированный файл никогда не остается под этим именем")

tavrelin_words(not_kept_apart
    EN "runs in {folder} at the same time are not kept apart"
    DE "gleichzeitige Durchläufe in {folder} warten nicht aufeinander"
    FR "les exécutions simultanées dans {folder} ne s'attendent pas"
    ES "las ejecuciones simultáneas en {folder} no se esperan entre sí"
    PL "jednoczesne uruchomienia w {folder} nie czekają na siebie"
    RU "одновременные запуски в {folder} не ждут друг друга")

tavrelin_words(input_is_socket
    EN "{name} is a socket, not a file"
    DE "{name} ist ein Socket, keine Datei"
    FR "{name} est un socket, pas un fichier"
    ES "{name} es un socket, no un archivo"
    PL "{name} jest gniazdem, a nie plikiem"
    RU "{name} является сокетом, а не файлом")

tavrelin_words(links_to_socket
    EN "{name} is a link to a socket, not to a file"
    DE "{name} ist ein Link auf einen Socket, nicht auf eine Datei"
    FR "{name} est un lien vers un socket, pas vers un fichier"
    ES "{name} es un enlace a un socket, no a un archivo"
    PL "{name} jest dowiązaniem do gniazda, a nie do pliku"
    RU "{name} является ссылкой на сокет, а не на файл")

tavrelin_words(read_only_folder
    EN "no file can be written here: copy the game's folder to one of your own, such as C:\\Games, and run this tool in the copy"
    DE "hier kann keine Datei geschrieben werden: kopieren Sie den Spielordner in einen eigenen Ordner wie C:\\Games und starten Sie das Programm in der Kopie"
    FR "aucun fichier ne peut être écrit ici : copiez le dossier du jeu dans un de vos dossiers, par exemple C:\\Games, et lancez cet outil dans la copie"
    ES "aquí no se puede escribir ningún archivo: copia la carpeta del juego en una carpeta tuya, como C:\\Games, y ejecuta esta herramienta en la copia"
    PL "nie można tu zapisać żadnego pliku: skopiuj folder gry do własnego folderu, np. C:\\Games, i uruchom to narzędzie w kopii"
    RU "здесь нельзя записать ни одного файла: скопируйте папку игры в одну из своих папок, например C:\\Games, и запустите программу в копии")

tavrelin_words(read_only_directory
    EN "no file can be written here: copy the game's directory into your home directory, and run this tool in the copy"
    DE "hier kann keine Datei geschrieben werden: kopieren Sie das Spielverzeichnis in Ihr Home-Verzeichnis und starten Sie das Programm in der Kopie"
    FR "aucun fichier ne peut être écrit ici : copiez le répertoire du jeu dans votre répertoire personnel, et lancez cet outil dans la copie"
    ES "aquí no se puede escribir ningún archivo: copia el directorio del juego en tu directorio personal y ejecuta esta herramienta en la copia"
    PL "nie można tu zapisać żadnego pliku: skopiuj katalog gry do swojego katalogu domowego i uruchom to narzędzie w kopii"
    RU "здесь нельзя записать ни одного файла: скопируйте каталог игры в свой домашний каталог и запустите программу в копии")

tavrelin_words(swapped_in_folder
    EN "{file} was swapped for something else while it was written, so it was not put in place: another program or user changes files in that folder"
    DE "{file} wurde beim Schreiben durch etwas anderes ersetzt und daher nicht an seinen Platz gestellt: ein anderes Programm oder ein anderer Benutzer ändert Dateien in diesem Ordner"
    FR "{file} a été remplacé par autre chose pendant son écriture, il n'a donc pas été mis en place : un autre programme ou utilisateur modifie les fichiers de ce dossier"
    ES "{file} se cambió por otra cosa mientras se escribía, así que no se puso en su sitio: otro programa u otro usuario cambia archivos en esa carpeta"
    PL "{file} został podmieniony na coś innego podczas zapisu, więc nie trafił na swoje miejsce: inny program lub użytkownik zmienia pliki w tym folderze"
    RU "{file} был подменен чем-то другим во время записи, поэтому не поставлен на место: другая программа или пользователь меняет файлы в этой папке")

tavrelin_words(swapped_in_directory
    EN "{file} was swapped for something else while it was written, so it was not put in place: another program or user changes files in that directory"
    DE "{file} wurde beim Schreiben durch etwas anderes ersetzt und daher nicht an seinen Platz gestellt: ein anderes Programm oder ein anderer Benutzer ändert Dateien in diesem Verzeichnis"
    FR "{file} a été remplacé par autre chose pendant son écriture, il n'a donc pas été mis en place : un autre programme ou utilisateur modifie les fichiers de ce répertoire"
    ES "{file} se cambió por otra cosa mientras se escribía, así que no se puso en su sitio: otro programa u otro usuario cambia archivos en ese directorio"
    PL "{file} został podmieniony na coś innego podczas zapisu, więc nie trafił na swoje miejsce: inny program lub użytkownik zmienia pliki w tym katalogu"
    RU "{file} был подменен чем-то другим во время записи, поэтому не поставлен на место: другая программа или пользователь меняет файлы в этом каталоге")

tavrelin_words(lock_linked
    EN "{file} is a hard link to another file, so it cannot keep runs apart: delete it (the file keeps its other names)"
    DE "{file} ist ein Hardlink auf eine andere Datei, gleichzeitige Durchläufe warten daher nicht aufeinander: löschen Sie ihn (die Datei behält ihre anderen Namen)"
    FR "{file} est un lien physique vers un autre fichier, les exécutions simultanées ne s'attendent donc pas : supprimez-le (le fichier garde ses autres noms)"
    ES "{file} es un vínculo físico a otro archivo, así que las ejecuciones simultáneas no se esperan entre sí: elimínalo (el archivo conserva sus otros nombres)"
    PL "{file} jest twardym dowiązaniem do innego pliku, więc jednoczesne uruchomienia nie czekają na siebie: usuń je (plik zachowa swoje pozostałe nazwy)"
    RU "{file} является жесткой ссылкой на другой файл, поэтому одновременные запуски не ждут друг друга: удалите ее (файл сохранит свои другие имена)")

tavrelin_words(link_at_mission
    EN "{file} is a link made outside Windows, which Wine cannot replace without changing what it leads to: remove the link itself outside Wine, with rm, and run this tool again"
    DE "{file} ist ein außerhalb von Windows angelegter Link, den Wine nicht ersetzen kann, ohne sein Ziel zu verändern: entfernen Sie den Link selbst außerhalb von Wine mit rm und starten Sie das Programm neu"
    FR "{file} est un lien créé hors de Windows, que Wine ne peut pas remplacer sans modifier ce vers quoi il pointe : supprimez le lien lui-même hors de Wine, avec rm, et relancez cet outil"
    ES "{file} es un enlace creado fuera de Windows, que Wine no puede reemplazar sin cambiar aquello a lo que apunta: elimina el propio enlace fuera de Wine, con rm, y vuelve a ejecutar esta herramienta"
    PL "{file} jest dowiązaniem utworzonym poza Windows, którego Wine nie może zastąpić bez zmiany tego, na co wskazuje: usuń samo dowiązanie poza Wine, poleceniem rm, i uruchom to narzędzie ponownie"
    RU "{file} является ссылкой, созданной вне Windows, и Wine не может заменить ее, не изменив то, на что она указывает: удалите саму ссылку вне Wine командой rm и запустите программу снова")
