#include "ui/AgreementText.h"

// Plain ASCII: the page draws only the characters from space to 'z'.
const char* const agreementText = R"AGREEMENT(STRANDEL 3 - SOFTWARE LICENCE AGREEMENT

Please read this agreement to its end before you use Strandel 3. By pressing "I ACCEPT" below you agree to be bound by it. If you do not agree, close the program now; nothing has been changed on your computer apart from the factory patches that were copied into your patch folder.

1. Parties. This agreement is made between you, the person or the organisation that installs or uses the software, and Velmora, the maker of Strandel 3.

2. What you receive. Velmora grants you a personal, non-exclusive and non-transferable right to install and use Strandel 3, the standalone program and the plug-in, together with the factory patches, images and instrument data that come with it, on computers that you own or control.

3. What you may not do. You may not sell, rent, lend or sublicense the software, and you may not remove or alter any notice of ownership. You may not take the software apart, except where the law of your country allows it in spite of this agreement. You may not use the software to build a product that competes with it.

4. Your own work. Everything that you create with Strandel 3 is yours: recordings, MIDI files, patches and the music you play. Velmora claims no right to it. Patches that you share with others may contain settings of the factory patches; you may share them freely.

5. Updates and data. The program may ask the maker's server for news about updates and for the list of downloadable patch packs. It sends no recordings and no personal data. Downloaded packs are stored in your patch folder and are covered by this agreement.

6. Plug-ins of others. Strandel 3 can host plug-ins made by other companies. Those plug-ins are covered by their own licences, and Velmora is not responsible for them. Scanning plug-ins runs each one in a separate process so that a faulty plug-in cannot take the program down with it.

7. No warranty. The software is provided as it is. Velmora gives no warranty that it will be free of faults, that it will track every note you play, or that it will suit a particular purpose. Test your set-up before you rely on it on stage or in a recording session.

8. Limit of liability. To the extent the law allows, Velmora is not liable for any loss of data, income or opportunity, nor for any damage to equipment or hearing that comes from using the software. Keep the volume at a safe level, especially when you use headphones.

9. Ending. This agreement lasts until it is ended. It ends at once if you break any of its terms. When it ends you must remove the software and every copy of it.

10. Law. This agreement is governed by the law of the country in which Velmora has its seat. If one of its terms cannot be enforced, the other terms still apply.

11. Hearing and safety. Strandel 3 turns what you play into sound that can be much louder than the instrument itself. Start every session with the output turned down, and raise it slowly. Take breaks during long sessions.

12. Backups. Keep copies of the patches and recordings that matter to you. Velmora cannot restore files that are lost when a disk fails or a folder is deleted.

13. Whole agreement. This text is the whole agreement between you and Velmora about the software. It takes the place of anything said or written before about the same subject, and it can only be changed in writing.

Thank you for choosing Strandel 3. Scroll back up at any time to read the agreement again, or press "I ACCEPT" to begin playing.
)AGREEMENT";
